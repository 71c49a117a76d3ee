#pragma once

#include <cstdint>

#include "engine/write_failures.h"
#include "lineops/mersenne_twister.h"

namespace quillon {

// Method codes, written to the log and into the report's name. There is no 4.
enum class SplitMethod : uint8_t {
  Random = 0,
  MasksMany = 1,
  MasksSingle = 2,
  BlackAndWhite = 3,
  Md5 = 5,
  SaltedHash = 6,
  Prepare = 7,
};

// State that lives as long as the program and is shared by every pass.
struct ProgramState {
  MersenneTwister random{0u};  // seeded once with 0 at program start
  bool passRunning = false;    // only one pass at a time
};

// What one pass is given besides the host's inputs.
struct PassParameters {
  int32_t hashHalfLength = 0;  // the salted hash: half the length of a hash
  // A split that resumes a stopped pass: the first resumeAfter lines of the
  // source, whose output the targets already hold, are counted but not routed.
  int64_t resumeAfter = 0;
};

struct PassOutcome {
  bool started = false;  // false when the source was missing
  bool stopped = false;  // the user stopped it: the lines counted are all it read
  int64_t lines = 0;
  WriteFailures failures;
};

}  // namespace quillon
