#include "engine/pass/statistics_run.h"

#include <algorithm>
#include <array>
#include <optional>

#include "engine/output/append_file.h"
#include "engine/pass/pass_frame.h"
#include "engine/pass/routing.h"
#include "engine/pass_defaults.h"
#include "engine/target_checks.h"
#include "lineops/mask_matcher.h"

namespace quillon {

namespace {

struct MaskRecord {
  int64_t lines = 0;
  int64_t bytes = 0;
};
using MaskStatistics = std::array<MaskRecord, kAllTargets>;

// Counts each line into the records of the masks it matches (method 1), of its
// first matching mask (method 2), or into record 1 (method 3); record 0 takes
// the lines that match none of the counted masks.
class LineCounter final : public LineSinkWithRuns<LineCounter> {
 public:
  LineCounter(SplitMethod method, MaskMatcher& matcher, size_t counted, MaskStatistics& table)
      : oneRecord_(method == SplitMethod::BlackAndWhite),
        run_(matcher, counted, MatchPolicyOf(method)),
        table_(table) {}
  void Prepare(std::span<const std::string_view> lines, const LiveSettings& live) override {
    run_.Prepare(lines, live);
  }
  void ReleaseLines() noexcept override { run_.Release(); }
  void Take(size_t index, std::string_view line) override {
    const auto length = static_cast<int64_t>(line.size());
    ForMaskTargets(run_.ForLine(index), oneRecord_, [&](uint32_t record) {
      table_[record].lines += 1;
      table_[record].bytes += length;
    });
  }

 private:
  bool oneRecord_;
  MatchedRun run_;
  MaskStatistics& table_;
};

std::string BuildReport(const MaskStatistics& table, const MaskMatcher& matcher, size_t counted,
                        int64_t lines, int64_t seconds) {
  auto row = [&table](size_t k) {
    return "Number:" + std::to_string(k) + "\tLines:" + std::to_string(table[k].lines) +
           "\tBytes:" + std::to_string(table[k].bytes) + "\t";
  };
  std::string report = row(0) + "Mask: -";
  for (size_t k = 1; k <= counted; ++k) {
    report += "\r\n" + row(k) + "Mask:[" + std::string(matcher.mask(k - 1)) + "]";
  }
  report += "\r\nTotal records processed: " + std::to_string(lines);
  report += "\r\nTotal time taken: " + std::to_string(seconds) + " seconds :)";
  return report;
}

}  // namespace

std::string ReportPath(const std::string& source, SplitMethod method) {
  return source + ".stata.method" + std::to_string(static_cast<int>(method)) + ".txt";
}

namespace {

class StatisticsBody final : public PassBody {
 public:
  explicit StatisticsBody(SplitMethod method) : method_(method) {}

  std::vector<std::string> OtherOutputFiles(PassHost& host) override {
    return {ReportPath(host.OutputPrefix(), method_)};
  }

  void Start(PassHost& host, const PassStart&, const LiveSettings&) override {
    host_ = &host;
    matcher_.emplace(host.MaskLines());
    reportPrefix_ = host.OutputPrefix();
    counted_ = std::min<size_t>(matcher_->size(), kMaskTargets);
  }

  LineSink& Sink(const SourceReader&) override {
    counter_.emplace(method_, *matcher_, counted_, table_);
    return *counter_;
  }

  // The report counts what was read, also when the source was cut short; a
  // stopped pass counted only part of what is there and appends nothing.
  void Finish(const PassStart& start, PassOutcome& outcome) override {
    if (outcome.stopped) return;
    const std::string reportPath = ReportPath(reportPrefix_, method_);
    std::string report =
        BuildReport(table_, *matcher_, counted_, outcome.lines, WholeSecondsSince(start.runStart));
    // The last row of a report has no line end; a report appended after it
    // starts on a row of its own.
    if (EndsInsideALine(reportPath)) report.insert(0, "\r\n");
    const AppendResult written = AppendTextToFile(reportPath, report);
    if (written.ok) {
      host_->ShowReportFile(reportPath);
    } else {
      outcome.failures.reportFailed = true;
      outcome.failures.reportPath = reportPath;
      outcome.failures.reportReason = written.error;
    }
  }

  void Release() noexcept override {
    counter_.reset();
    matcher_.reset();
  }

 private:
  SplitMethod method_;
  PassHost* host_ = nullptr;
  std::string reportPrefix_;
  std::optional<MaskMatcher> matcher_;
  size_t counted_ = 0;
  MaskStatistics table_{};
  std::optional<LineCounter> counter_;
};

}  // namespace

PassOutcome RunStatistics(PassHost& host, ProgramState& state, const Command& command) {
  StatisticsBody body(command.method);
  return RunPass(host, state, command, body);
}

PassOutcome StatisticsRun(PassHost& host, ProgramState& state, SplitMethod method) {
  return RunStatistics(host, state, *FindCommand(method, PassKind::Statistics));
}

}  // namespace quillon
