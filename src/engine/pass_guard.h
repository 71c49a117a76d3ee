#pragma once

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

}  // namespace quillon
