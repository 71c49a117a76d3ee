#pragma once

#include <cstdint>
#include <string>

namespace quillon {

// What the reading of a source has to say at the end of a pass that ran to
// its end all the same; reported with the lines that could not be written.

// A source that held fewer bytes when its last byte was read than when it was
// opened: another program cut it short during the pass.
struct SourceShrink {
  std::string path;
  int64_t expectedBytes = 0;  // its size when it was opened
  int64_t readBytes = 0;      // what the pass read before its end
};

// Bytes after the end of a compressed source's data that were not read as
// text (bytes other than the zeros that zcat ignores too).
struct IgnoredSourceBytes {
  std::string path;
  int64_t bytes = 0;
};

}  // namespace quillon
