#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/command_table.h"
#include "engine/file_stamp.h"
#include "engine/pass_state.h"

namespace quillon {

// What a split pass takes from the window and what decides its output.
struct PassInputs {
  std::string source;
  std::string masks;
  std::vector<std::string> names;
  bool useSubstring = true;
  bool unicodeMode = false;
  std::string prepareSetting;
  bool operator==(const PassInputs&) const = default;
};

// A split pass that the user stopped, kept in memory (never in the state
// file) so that Resume can continue it.
struct StoppedPass {
  const Command* command = nullptr;
  PassParameters parameters;  // resumeAfter: the lines whose output the targets hold
  PassInputs inputs;          // as they stood when it stopped
  // The source file as the stop left it: a later change of its size or
  // modification time shows that it may no longer begin with the lines read.
  std::optional<FileStamp> source;
  // The generator as the first pass of the chain (stopped, resumed, ...)
  // found it: the resumed pass moves it on past the lines it passes over.
  MersenneTwister generatorAtStart{0u};
  int64_t passesStartedAtStop = 0;  // the window's count of started passes
};

// Why Resume cannot continue `stopped` now, in a short message; empty when it
// can. `now` are the window's inputs, `passesStarted` its count of passes.
std::string ResumeRefusal(const StoppedPass& stopped, const PassInputs& now, int64_t passesStarted);

}  // namespace quillon
