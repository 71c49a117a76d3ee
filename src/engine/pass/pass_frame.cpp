#include "engine/pass/pass_frame.h"

#include <optional>

#include "engine/target_checks.h"
#include "lineops/errors.h"
#include "lineops/integer_text.h"

namespace quillon {

namespace {

// The two kinds of pass word the missing-source message differently, the
// statistics with "the" before "chosen"; both wordings are kept as users know them.
constexpr const char* kMissingSplitSource =
    "There is a problem with chosen file, please choose another one.";
constexpr const char* kMissingStatisticsSource =
    "There is a problem with the chosen file, please choose another one.";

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

// Lets go of the body's resources when the pass ends, before the guard
// declared ahead of it enables the inputs after an error.
class ReleaseOnExit {
 public:
  explicit ReleaseOnExit(PassBody& body) : body_(body) {}
  ~ReleaseOnExit() { body_.Release(); }
  ReleaseOnExit(const ReleaseOnExit&) = delete;
  ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

 private:
  PassBody& body_;
};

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

// A target the pass can write to but that has no name would lose every line
// sent to it: such a pass is refused before it reads anything.
void RefuseUnnamedTargets(PassHost& host, const std::vector<int>& targets) {
  for (const int k : targets) {
    const std::optional<std::string> name = host.TargetName(k);
    if (!name || name->empty()) {
      throw CommandError("Target " + std::to_string(k) + " has no output file name: line " +
                         std::to_string(k) +
                         " of the output file names (counted from 0) is missing or empty. "
                         "Choose the source file with \"...\" to generate the names, or type "
                         "them.");
    }
  }
}

// Every line of the output names, as the host holds them now.
std::vector<std::string> AllTargetNames(PassHost& host) {
  std::vector<std::string> names;
  for (int k = 0; k <= kAllTargets; ++k) {
    std::optional<std::string> name = host.TargetName(k);
    if (!name) break;
    names.push_back(std::move(*name));
  }
  return names;
}

// Names generated for another path than the one the outputs are named after
// (a source typed after "..." chose another, or "..." cancelled at its first
// use): the host decides. False when the pass is cancelled.
bool AgreeOnNames(PassHost& host) {
  const std::optional<GeneratedNames> generated = FindGeneratedNames(AllTargetNames(host));
  const std::string prefix = host.OutputPrefix();
  if (!generated || generated->source == prefix) return true;
  switch (host.AskNamesForOtherSource(generated->source, prefix, generated->ending)) {
    case NamesAnswer::UseSourceNames:
      host.UseGeneratedNames(prefix, generated->ending);
      return true;
    case NamesAnswer::KeepNames:
      return true;
    case NamesAnswer::Cancel:
      break;
  }
  return false;
}

std::vector<std::string> OutputFiles(PassHost& host, PassBody& body) {
  std::vector<std::string> files;
  for (const int k : body.WrittenTargets()) {
    if (std::optional<std::string> name = host.TargetName(k)) files.push_back(std::move(*name));
  }
  for (std::string& file : body.OtherOutputFiles(host)) files.push_back(std::move(file));
  return files;
}

// Folders that cannot take the outputs, and a split's outputs that already
// hold lines: the host decides. False when the pass is cancelled.
bool AgreeOnOutputs(PassHost& host, PassBody& body, bool split, bool resuming) {
  const std::vector<std::string> files = OutputFiles(host, body);
  const std::vector<UnwritableFolder> folders = UnwritableFolders(files);
  if (!folders.empty() && !host.AskRunWithUnwritableFolders(folders)) return false;
  if (!split) return true;  // a report is only ever appended to
  // A resumed pass appends to what the stopped one wrote: that is the point.
  if (resuming) return true;
  const std::vector<std::string> filled = NonEmptyFiles(files);
  if (filled.empty()) return true;
  switch (host.AskExistingOutputs(filled)) {
    case ExistingOutputsAnswer::Append:
      return true;
    case ExistingOutputsAnswer::Replace:
      RemoveRegularFiles(files);
      return true;
    case ExistingOutputsAnswer::Cancel:
      break;
  }
  return false;
}

// "Start processing: " path " [method=" M "]", with " stata]" for statistics.
std::string StartLogLine(const std::string& path, const Command& command) {
  std::string line = "Start processing: " + path + " [method=";
  line += std::to_string(static_cast<int>(command.method));
  line += command.kind == PassKind::Statistics ? " stata]" : "]";
  return line;
}

std::string CompleteLogLine(const std::string& path, int64_t lines) {
  return "Complete processing: " + path + " [total records processed=" + std::to_string(lines) +
         "]";
}

std::string StoppedLogLine(const std::string& path, int64_t lines) {
  return "Stopped processing: " + path + " [total records processed=" + std::to_string(lines) + "]";
}

// Damaged compressed data end the pass with their error, once the lines
// before them are written as a stopped pass writes its lines: the targets are
// those of a whole pass over them. The statistics append no report.
[[noreturn]] void FinishBeforeDamage(PassBody& body, const PassStart& start, PassOutcome& outcome,
                                     const std::exception_ptr& damage, bool statistics) {
  outcome.stopped = true;
  body.Finish(start, outcome);
  if (statistics) std::rethrow_exception(damage);
  try {
    std::rethrow_exception(damage);
  } catch (const CompressedDataError& error) {
    std::string text = error.what();
    if (text.ends_with('.')) text.pop_back();
    text +=
        ", " + std::to_string(outcome.lines) +
        (outcome.lines == 1 ? " line before it was written." : " lines before it were written.");
    if (!outcome.failures.empty()) text += "\r\n" + outcome.failures.Describe();
    throw CompressedDataError(text);
  }
}

// A resumed pass whose source ended before the lines it was to pass over.
std::string TooFewLinesText(const std::string& path, int64_t lines, int64_t resumeAfter) {
  return "The source file \"" + path + "\" holds only " + std::to_string(lines) +
         (lines == 1 ? " line" : " lines") + ", fewer than the " + std::to_string(resumeAfter) +
         " to resume after. Nothing was written.";
}

}  // namespace

std::string CompletionText(int64_t lines) {
  return "Job is done :)\r\n" + std::to_string(lines) + " records processed";
}

PassOutcome RunPass(PassHost& host, ProgramState& state, const Command& command, PassBody& body,
                    int64_t resumeAfter) {
  PassOutcome outcome;
  const bool statistics = command.kind == PassKind::Statistics;
  const std::string path = host.SourcePath();
  if (const std::string problem = SourceFileProblem(path); !problem.empty()) {
    host.ShowSourceProblem(statistics ? kMissingStatisticsSource : kMissingSplitSource, path,
                           problem);
    return outcome;
  }
  PassGuard guard(host, state);
  const ReleaseOnExit release(body);
  PassStart start{path, IdentityOfPath(path), {}, outcome.failures};
  const std::vector<int> targets = body.Targets(host);
  if (!statistics && !AgreeOnNames(host)) return outcome;
  RefuseSourceAsTarget(host, targets, start.source);
  RefuseUnnamedTargets(host, body.WrittenTargets());
  if (!AgreeOnOutputs(host, body, !statistics, resumeAfter > 0)) return outcome;
  outcome.started = true;

  host.LogMessage(StartLogLine(path, command));
  guard.DisableInputs();
  start.runStart = PassStartTime();
  LiveSettings live = LiveSettings::Read(host);
  body.Start(host, start, live);
  StrToInt(host.BufferSizeText());  // the value itself is read live; a bad text stops the pass

  std::exception_ptr damage;
  {
    SourceReader reader(path);
    live = LiveSettings::Read(host);
    const LinesRead read =
        ReadAllLines(host, reader, body.Sink(reader), live, start.runStart, resumeAfter);
    // Nothing was routed: the damage, or the source's end, came first.
    if (read.lines < resumeAfter) {
      host.ShowCounter(read.lines, true);
      if (read.damage) std::rethrow_exception(read.damage);
      throw CommandError(TooFewLinesText(path, read.lines, resumeAfter));
    }
    outcome.lines = read.lines;
    outcome.stopped = read.stopped;
    damage = read.damage;
    reader.Close();
    // The lines read before the source was cut short are handled as usual;
    // the pass says that there should have been more. A stopped pass did not
    // read to the end, so it cannot tell.
    if (!read.stopped && !damage) {
      outcome.failures.sourceShrink = reader.Shrink();
      if (const int64_t ignored = reader.IgnoredBytes(); ignored > 0) {
        outcome.failures.ignoredSourceBytes = IgnoredSourceBytes{path, ignored};
      }
    }
  }
  host.ShowCounter(outcome.lines, true);
  if (damage) FinishBeforeDamage(body, start, outcome, damage, statistics);
  // A stopped pass ends like one over the lines it read: the split writes what
  // its buffers hold; the statistics, which count only whole sources, append
  // no report.
  body.Finish(start, outcome);

  // A split pass names the source as the host shows it now; the statistics
  // name the path they read.
  const std::string endPath = statistics ? path : host.SourcePath();
  if (outcome.stopped) {
    host.LogMessage(StoppedLogLine(endPath, outcome.lines));
    host.ShowStopped(outcome.lines, outcome.failures);
  } else {
    host.LogMessage(CompleteLogLine(endPath, outcome.lines));
    host.ShowCompletion(CompletionText(outcome.lines), outcome.failures);
  }
  guard.EnableInputs();
  return outcome;
}

}  // namespace quillon
