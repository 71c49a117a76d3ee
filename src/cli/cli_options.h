#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/command_table.h"
#include "engine/pass_defaults.h"

namespace quillon::cli {

struct Options {
  const Command* command = nullptr;      // from the command table
  std::string source;                    // "-": standard input
  std::optional<std::string> prefix;     // default: SOURCE
  std::optional<std::string> masksFile;  // default: the 30 default masks
  std::optional<std::string> namesFile;  // default: DefaultTargetName(SOURCE, k), k = 0..256
  std::string bufferText = std::to_string(kDefaultBufferSize);
  bool wildcard = false;
  bool unicode = false;
  std::string rule{kDefaultPrepareSetting};
  std::string length{kDefaultHashLength};
  bool log = false;
  bool progress = false;
  bool replace = false;     // delete the outputs that already exist before the pass
  int64_t resumeAfter = 0;  // lines already split by a stopped pass: counted, not routed
  // The ending of the default names: ".txt", or ".txt.gz" / ".txt.zst" with
  // --compress-outputs (the writer compresses by the name's ending).
  std::string_view namesEnding = kPlainNameEnding;
  bool help = false;
  bool version = false;
};

// The source argument that stands for standard input, and the path it is read from.
inline constexpr const char* kStandardInputArgument = "-";
inline constexpr const char* kStandardInputPath = "/dev/stdin";

// The path of the default target names and of the statistics report.
inline const std::string& OutputPrefix(const Options& options) {
  return options.prefix ? *options.prefix : options.source;
}

// Parses the arguments after the program name. Throws UsageError on bad usage.
Options ParseOptions(int argc, const char* const* argv);

// Bad usage: quillon-cli names the problem in one line and points to --help.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of --help, the commands listed from the command table.
std::string UsageText();
// The line of --version.
std::string VersionText();
// The two lines that a usage error prints on standard error.
std::string UsageErrorText(const UsageError& error);

}  // namespace quillon::cli
