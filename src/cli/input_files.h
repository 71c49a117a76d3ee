#pragma once

#include <exception>
#include <string>
#include <vector>

namespace quillon::cli {

// The files named by --masks and --names. Both are read whole before the pass
// starts, so a file that cannot be used stops the tool before anything is
// written. Every refusal throws CommandError with a one-line message:
//   Cannot read the mask file "PATH": REASON      (REASON is the system's text)
//   The mask file "PATH" is not valid UTF-8 at line N.
//   The names file "PATH" has a NUL byte at line N.
//   Not enough memory to read the mask file "PATH": it holds more than N MiB.
// A UTF-8 byte order mark at the start of either file is dropped. A stop asked
// for while a file keeps the tool waiting (a FIFO) throws InputStopped.

// A stop signal came while a mask or names file was awaited.
class InputStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "stopped"; }
};

// The mask list as text, one mask per line. When the masks are to be converted
// to the ANSI code page they must be UTF-8, or their bytes would turn into '?';
// used as they are (`convertsMasks` false), any bytes will do.
std::string ReadMaskFile(const std::string& path, bool convertsMasks);

// The output names, line k for target k. Names are bytes, as the file system
// takes them; only a NUL is refused, since it would cut the name short.
std::vector<std::string> ReadNamesFile(const std::string& path);

}  // namespace quillon::cli
