#include "engine/run_driver.h"

#include <sys/stat.h>

#include <algorithm>

#include "engine/output_buffers.h"
#include "engine/pass_guard.h"
#include "engine/pass_loop.h"
#include "engine/routing.h"
#include "engine/source_reader.h"
#include "lineops/integer_text.h"
#include "lineops/mask_matcher.h"
#include "lineops/text_lines.h"

namespace quillon {

namespace {

constexpr const char* kMissingSource =
    "There is a problem with chosen file, please choose another one.";

// The targets a method can write to, in the order of its final flush, target 0 last.
std::vector<int> TargetsOf(SplitMethod method, size_t maskCount) {
  std::vector<int> order;
  int last = 1;
  if (method == SplitMethod::Random) {
    last = kMaxMasks;
  } else if (method == SplitMethod::MasksMany || method == SplitMethod::MasksSingle) {
    last = static_cast<int>(std::min<size_t>(maskCount, kMaxMasks));
  }
  for (int k = 1; k <= last; ++k) order.push_back(k);
  order.push_back(0);
  return order;
}

// A pass must never append to the file it is reading.
void RefuseSourceAsTarget(PassHost& host, const std::vector<int>& targets,
                          const FileIdentity& source) {
  for (const int k : targets) {
    const std::optional<std::string> name = host.TargetName(k);
    if (name && !name->empty() && IdentityOfPath(*name) == source) {
      throw CommandError("The output file \"" + *name + "\" of target " + std::to_string(k) +
                         " is the source file itself. Choose other output file names.");
    }
  }
}

}  // namespace

bool IsExistingFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::optional<std::string> ExistingSource(PassHost& host, const char* missingText) {
  std::string path = host.SourcePath();
  if (IsExistingFile(path)) return path;
  host.ShowSourceProblem(missingText);
  return std::nullopt;
}

std::string StartLogLine(const std::string& path, SplitMethod method, std::string_view suffix) {
  std::string line = "Start processing: " + path + " [method=";
  line += std::to_string(static_cast<int>(method));
  line += suffix;
  return line;
}

std::string CompleteLogLine(const std::string& path, int64_t lines) {
  return "Complete processing: " + path + " [total records processed=" + std::to_string(lines) +
         "]";
}

std::string CompletionText(int64_t lines) {
  return "Job is done :)\r\n" + std::to_string(lines) + " records processed";
}

PassOutcome RunDriver(PassHost& host, ProgramState& state, SplitMethod method) {
  PassOutcome outcome;
  const std::optional<std::string> existing = ExistingSource(host, kMissingSource);
  if (!existing) return outcome;
  const std::string& path = *existing;
  PassGuard guard(host, state);
  const FileIdentity source = IdentityOfPath(path);
  // No window event runs before the mask memo is disabled below, so this is the
  // list the pass uses; its size tells which targets the pass can write.
  std::vector<std::string> masks = SplitTextLines(host.MaskText());
  const std::vector<int> flushOrder = TargetsOf(method, masks.size());
  RefuseSourceAsTarget(host, flushOrder, source);
  outcome.started = true;

  host.LogMessage(StartLogLine(path, method, "]"));
  guard.DisableInputs();
  const PassClock::time_point runStart = PassStartTime();
  if (method == SplitMethod::Prepare) state.prepareRule = ParsePrepareRule(host.PrepareSetting());

  MaskMatcher matcher(std::move(masks));
  LiveSettings live = LiveSettings::Read(host);
  OutputBuffers buffers(host, live, outcome.failures, source);
  StrToInt(host.BufferSizeText());  // the value itself is read live; a bad text stops the pass

  std::optional<SourceShrink> shrink;
  {
    SourceReader reader(path);
    buffers.HoldSourceOpen(reader.fd());
    live = LiveSettings::Read(host);
    std::unique_ptr<LineSink> router =
        MakeRouter(method, buffers, matcher, state.random, state.prepareRule, state.hashHalfLength);
    outcome.lines = ReadAllLines(host, reader, *router, live, runStart);
    reader.Close();
    // The lines read before the source was cut short are routed and written as
    // usual; the pass says that there should have been more.
    shrink = reader.Shrink();
  }
  host.ShowCounter(outcome.lines, true);

  for (const int k : flushOrder) buffers.FlushBuffer(k, 0);
  buffers.Finish();
  outcome.failures.sourceShrink = std::move(shrink);

  host.LogMessage(CompleteLogLine(host.SourcePath(), outcome.lines));
  host.ShowCompletion(CompletionText(outcome.lines), outcome.failures);
  guard.EnableInputs();
  return outcome;
}

}  // namespace quillon
