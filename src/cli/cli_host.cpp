/*
 * Answers a pass's questions from the parsed options and turns its reports into terminal output
 * and an exit status. Problems, warnings and the progress line go to the error stream, and the
 * completion text alone goes to the output stream. The status starts at 0 and is overwritten by
 * whichever report comes last, so the caller reads it after the pass.
 */
#include "cli/cli_host.h"

#include <algorithm>

#include "cli/stop_signals.h"
#include "lineops/integer_text.h"

namespace quillon::cli {

// Drops a CR only when an LF follows directly, so a lone CR stays: "a\r\r\nb" becomes "a\r\nb".
std::string ToUnixLines(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    result += text[i];
  }
  return result;
}

// The options and both streams are held by reference and must outlive the host; the mask text and
// names are its own.
CliHost::CliHost(const Options& options, std::string maskText, std::vector<std::string> names,
                 std::ostream& out, std::ostream& err, bool showProgress)
    : options_(options),
      maskText_(std::make_shared<const std::string>(std::move(maskText))),
      names_(std::move(names)),
      out_(out),
      err_(err),
      showProgress_(showProgress),
      log_(AppLog::Default()) {
  // Text that does not parse leaves the default size in place, while BufferSizeText still returns
  // it as given.
  if (auto size = ParseInt32(options.bufferText)) bufferSize_ = *size;
}

void CliHost::LogMessage(const std::string& text) {
  const AppendResult result = log_.LogMessage(options_.log, text);
  // The flag silences only the notice: later messages are still tried.
  if (result.ok || logFailureTold_) return;
  err_ << "Cannot write the application log \"" << log_.path() << "\": " << result.error << '\n';
  logFailureTold_ = true;
}

std::optional<std::string> CliHost::TargetName(int k) {
  if (k < 0 || static_cast<size_t>(k) >= names_.size()) return std::nullopt;
  return names_[k];
}

void CliHost::ShowSourceProblem(const std::string& text, const std::string& path,
                                const std::string& reason) {
  err_ << text << '\n' << path << ": " << reason << '\n';
  exitCode_ = 1;
}

bool CliHost::AskRunWithUnwritableFolders(const std::vector<UnwritableFolder>& folders) {
  for (const UnwritableFolder& folder : folders) {
    err_ << "quillon-cli: warning: the output folder \"" << folder.folder << "\" " << folder.reason
         << ": lines sent there will be lost\n";
  }
  err_.flush();
  return true;
}

ExistingOutputsAnswer CliHost::AskExistingOutputs(const std::vector<std::string>& /*files*/) {
  return options_.replace ? ExistingOutputsAnswer::Replace : ExistingOutputsAnswer::Append;
}

void CliHost::ShowCompletion(const std::string& text, const WriteFailures& failures) {
  YieldToStopAtOnce();
  out_ << ToUnixLines(text) << '\n';
  out_.flush();
  if (!failures.empty()) {
    err_ << ToUnixLines(failures.Describe()) << '\n';
    exitCode_ = 3;
  }
}

// The progress line is redrawn at most ten times a second, and cleared once
// the pass has read its last line, before anything else is printed.
void CliHost::ShowCounter(int64_t /*lines*/, bool final) {
  // A width of 0 means no line is on screen, so nothing is erased.
  if (!final || progressWidth_ == 0) return;
  err_ << '\r' << std::string(progressWidth_, ' ') << '\r';
  err_.flush();
  progressWidth_ = 0;
}

void CliHost::ShowProgress(const PassProgress& progress) {
  if (!showProgress_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first draw is never held back, since the width is still 0.
  if (progressWidth_ > 0 && now - lastProgress_ < std::chrono::milliseconds(100)) return;
  lastProgress_ = now;
  std::string line = ProgressLine(progress, std::chrono::system_clock::now());
  const size_t width = line.size();
  // Blanks cover the tail of a longer earlier line: 36 characters after 40 get 4 blanks.
  if (width < progressWidth_) line.append(progressWidth_ - width, ' ');
  err_ << '\r' << line;
  err_.flush();
  progressWidth_ = std::max(width, progressWidth_);
}

bool CliHost::StopPassRequested() {
  return StopSignal() != 0;
}

void CliHost::ShowStopped(int64_t lines, const WriteFailures& failures) {
  YieldToStopAtOnce();
  err_ << "Stopped: " << lines << " records processed\n";
  if (!failures.empty()) err_ << ToUnixLines(failures.Describe()) << '\n';
  err_.flush();
  // Set even when lines were lost, so SIGTERM (15) gives 143, not 3.
  exitCode_ = 128 + StopSignal();
}

std::string ProgressLine(const PassProgress& progress, std::chrono::system_clock::time_point now) {
  const ProgressEstimate estimate = EstimateProgress(progress, now);
  const auto elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - progress.runStart).count();
  // An average since the run began: 5000 records in 2000 ms give 2500. Zero or negative elapsed
  // time, possible when the system clock is set back, gives 0.
  const int64_t perSecond = elapsedMs > 0 ? progress.lines * 1000 / elapsedMs : 0;
  std::string line = estimate.percent ? std::to_string(*estimate.percent) + "%  " : "";
  line += std::to_string(progress.lines) + " records  " + std::to_string(perSecond) + " records/s";
  if (estimate.secondsLeft) line += "  " + TimeLeftText(*estimate.secondsLeft) + " left";
  return line;
}

}  // namespace quillon::cli
