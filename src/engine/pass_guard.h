#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/pass_host.h"
#include "engine/run_driver.h"
#include "lineops/errors.h"

namespace quillon {

// Marks a pass as running for its lifetime. When the pass ends through an
// error it enables the inputs again, so the window is usable after the error
// message.
class PassGuard {
 public:
  PassGuard(PassHost& host, ProgramState& state) : host_(host), state_(state) {
    if (state_.passRunning) throw CommandError("A pass is already running.");
    state_.passRunning = true;
  }
  ~PassGuard() {
    state_.passRunning = false;
    if (inputsDisabled_) host_.SetInputsEnabled(true);
  }
  PassGuard(const PassGuard&) = delete;
  PassGuard& operator=(const PassGuard&) = delete;

  void DisableInputs() {
    host_.SetInputsEnabled(false);
    inputsDisabled_ = true;
  }
  void EnableInputs() {
    inputsDisabled_ = false;
    host_.SetInputsEnabled(true);
  }

 private:
  PassHost& host_;
  ProgramState& state_;
  bool inputsDisabled_ = false;
};

// True when path names an existing file that is not a folder.
bool IsExistingFile(const std::string& path);

// The source path of a pass, or nothing (after showing `missingText`) when no
// file is there: then the pass does nothing else.
std::optional<std::string> ExistingSource(PassHost& host, const char* missingText);

// The log lines of a pass: "Start processing: " path " [method=" M suffix, and
// "Complete processing: " path " [total records processed=" n "]".
std::string StartLogLine(const std::string& path, SplitMethod method, std::string_view suffix);
std::string CompleteLogLine(const std::string& path, int64_t lines);

}  // namespace quillon
