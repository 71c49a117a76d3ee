#include "cli/cli_host.h"

#include "lineops/integer_text.h"

namespace quillon::cli {

std::string ToUnixLines(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    result += text[i];
  }
  return result;
}

CliHost::CliHost(const Options& options, std::string maskText, std::vector<std::string> names,
                 std::ostream& out, std::ostream& err, bool showProgress)
    : options_(options),
      maskText_(std::move(maskText)),
      names_(std::move(names)),
      out_(out),
      err_(err),
      showProgress_(showProgress),
      log_(AppLog::DefaultPath()) {
  if (auto size = ParseInt32(options.bufferText)) bufferSize_ = *size;
}

std::optional<std::string> CliHost::TargetName(int k) {
  if (k < 0 || static_cast<size_t>(k) >= names_.size()) return std::nullopt;
  return names_[k];
}

void CliHost::ShowSourceProblem(const std::string& text) {
  err_ << text << '\n';
  exitCode_ = 1;
}

void CliHost::ShowCompletion(const std::string& text, const WriteFailures& failures) {
  if (showProgress_) err_ << '\n';
  out_ << ToUnixLines(text) << '\n';
  out_.flush();
  if (!failures.empty()) {
    err_ << ToUnixLines(failures.Describe()) << '\n';
    exitCode_ = 3;
  }
}

void CliHost::ShowCounter(int64_t lines, bool final) {
  if (!showProgress_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!final && now - lastProgress_ < std::chrono::milliseconds(200)) return;
  lastProgress_ = now;
  err_ << "\rProcessed: " << lines << "   Average Speed (lines/second): " << speed_ << "   ";
  err_.flush();
}

}  // namespace quillon::cli
