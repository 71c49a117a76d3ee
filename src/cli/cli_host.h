#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "engine/pass_defaults.h"
#include "engine/pass_host.h"
#include "report/app_log.h"

namespace quillon::cli {

// The pass host of the command-line tool: inputs come from the options, the
// completion text goes to standard output, problems to standard error.
class CliHost final : public PassHost {
 public:
  CliHost(const Options& options, std::string maskText, std::vector<std::string> names,
          std::ostream& out, std::ostream& err, bool showProgress);

  int exitCode() const { return exitCode_; }

  std::string SourcePath() override { return options_.source; }
  std::string MaskText() override { return maskText_; }
  std::string BufferSizeText() override { return options_.bufferText; }
  std::string PrepareSetting() override { return options_.rule; }
  int32_t BufferSize() override { return bufferSize_; }
  int32_t FeedbackInterval() override { return kDefaultFeedbackInterval; }
  bool UseSubstring() override { return !options_.wildcard; }
  bool UnicodeMode() override { return options_.unicode; }
  std::optional<std::string> TargetName(int k) override;
  void LogMessage(const std::string& text) override { log_.LogMessage(options_.log, text); }
  void ShowSourceProblem(const std::string& text) override;
  void ShowCompletion(const std::string& text, const WriteFailures& failures) override;
  void SetInputsEnabled(bool) override {}
  void ShowCounter(int64_t lines, bool final) override;
  void ShowSpeed(int64_t linesPerSecond) override { speed_ = linesPerSecond; }
  bool ProcessEvents() override { return false; }

 private:
  const Options& options_;
  std::string maskText_;
  std::vector<std::string> names_;
  std::ostream& out_;
  std::ostream& err_;
  bool showProgress_;
  int32_t bufferSize_ = kDefaultBufferSize;
  int64_t speed_ = 0;
  AppLog log_;
  std::chrono::steady_clock::time_point lastProgress_{};
  int exitCode_ = 0;
};

// Window texts use CR LF; a terminal wants LF.
std::string ToUnixLines(const std::string& text);

}  // namespace quillon::cli
