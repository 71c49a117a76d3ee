#pragma once

#include <optional>
#include <string>

#include "engine/run_driver.h"

namespace quillon::cli {

struct Options {
  std::string command;
  bool statistics = false;
  SplitMethod method = SplitMethod::MasksMany;
  std::string source;
  std::optional<std::string> masksFile;  // default: the 30 default masks
  std::optional<std::string> namesFile;  // default: SOURCE.k.txt for k = 0..256
  std::string bufferText = "10000";
  bool wildcard = false;
  bool unicode = false;
  std::string rule = "/3010";
  std::string length = "8";
  bool log = false;
  bool progress = false;
  bool help = false;
};

// Parses the arguments after the program name. Throws UsageError on bad usage.
Options ParseOptions(int argc, const char* const* argv);

struct UsageError {
  std::string message;
};

const char* UsageText();

}  // namespace quillon::cli
