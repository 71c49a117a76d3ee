#pragma once

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "engine/pass_defaults.h"
#include "engine/pass_host.h"
#include "lineops/text_lines.h"
#include "program/app_log.h"

namespace quillon::cli {

// The pass host of the command-line tool: inputs come from the options, the
// completion text goes to standard output, problems to standard error.
class CliHost final : public PassHost {
 public:
  CliHost(const Options& options, std::string maskText, std::vector<std::string> names,
          std::ostream& out, std::ostream& err, bool showProgress);

  int exitCode() const { return exitCode_; }

  std::string SourcePath() override {
    return options_.source == kStandardInputArgument ? kStandardInputPath : options_.source;
  }
  std::string OutputPrefix() override { return cli::OutputPrefix(options_); }
  std::string MaskText() override { return *maskText_; }
  TextLines MaskLines() override { return TextLines::Cut(maskText_); }
  std::string BufferSizeText() override { return options_.bufferText; }
  std::string PrepareSetting() override { return options_.rule; }
  int32_t BufferSize() override { return bufferSize_; }
  int32_t FeedbackInterval() override { return kDefaultFeedbackInterval; }
  bool UseSubstring() override { return !options_.wildcard; }
  bool UnicodeMode() override { return options_.unicode; }
  std::optional<std::string> TargetName(int k) override;
  // A log that cannot be written is said once, on standard error.
  void LogMessage(const std::string& text) override;
  void ShowSourceProblem(const std::string& text, const std::string& path,
                         const std::string& reason) override;
  // Nothing is asked: a warning line per folder, and the pass goes on.
  bool AskRunWithUnwritableFolders(const std::vector<UnwritableFolder>& folders) override;
  // --replace replaces; without it the outputs are appended to.
  ExistingOutputsAnswer AskExistingOutputs(const std::vector<std::string>& files) override;
  void ShowCompletion(const std::string& text, const WriteFailures& failures) override;
  void SetInputsEnabled(bool) override {}
  void ShowCounter(int64_t lines, bool final) override;
  void ShowSpeed(int64_t /*linesPerSecond*/) override {}
  void ShowProgress(const PassProgress& progress) override;
  bool ProcessEvents() override { return false; }
  // SIGINT or SIGTERM (see stop_signals.h).
  bool StopPassRequested() override;
  // Nothing on standard output: "Stopped: N records processed" on standard
  // error, and the exit status of the signal, 128 + its number.
  void ShowStopped(int64_t lines, const WriteFailures& failures) override;

 private:
  const Options& options_;
  std::shared_ptr<const std::string> maskText_;
  std::vector<std::string> names_;
  std::ostream& out_;
  std::ostream& err_;
  bool showProgress_;
  int32_t bufferSize_ = kDefaultBufferSize;
  AppLog log_;
  bool logFailureTold_ = false;
  std::chrono::steady_clock::time_point lastProgress_{};
  size_t progressWidth_ = 0;  // of the progress line on the terminal, 0 when there is none
  int exitCode_ = 0;
};

// The progress line of --progress: the share read, the records, the records
// per second and the time left.
std::string ProgressLine(const PassProgress& progress, std::chrono::system_clock::time_point now);

// Window texts use CR LF; a terminal wants LF.
std::string ToUnixLines(const std::string& text);

}  // namespace quillon::cli
