#pragma once

#include <cstdint>
#include <random>

#include "engine/pass_host.h"
#include "engine/write_failures.h"
#include "lineops/prepare_rule.h"

namespace quillon {

// Method codes. There is no 4.
enum class SplitMethod : uint8_t {
  Random = 0,
  MasksMany = 1,
  MasksSingle = 2,
  BlackAndWhite = 3,
  Md5 = 5,
  SaltedHash = 6,
  Prepare = 7,
};

inline constexpr int kMaxMasks = 256;

// State that lives as long as the program and is shared by every pass.
struct ProgramState {
  std::mt19937 random{0u};     // seeded once with 0 at program start
  int32_t hashHalfLength = 0;  // set by the salted-hash command before each run
  PrepareRule prepareRule;     // kept from one parse to the next
  bool passRunning = false;    // only one pass at a time
};

struct PassOutcome {
  bool started = false;  // false when the source was missing
  int64_t lines = 0;
  WriteFailures failures;
};

// "Job is done :)" CR LF n " records processed".
std::string CompletionText(int64_t lines);

// One split pass over the source named by the host. Errors that stop the pass
// are thrown as CommandError (or std::system_error for the file layer) after
// the inputs are enabled again; what was already written stays.
PassOutcome RunDriver(PassHost& host, ProgramState& state, SplitMethod method);

}  // namespace quillon
