/*
 * Counts a source's lines and bytes per mask and writes the totals as a text report. StatisticsRun
 * checks the source, disables the inputs, then lets ReadAllLines feed a LineCounter that adds to a
 * table owned by the run. BuildReport turns that table into rows, and the run ends by logging,
 * showing the completion and enabling the inputs again. Record 0 stands for unmatched lines and
 * record k for mask k - 1 throughout, except that method 3 puts its matched lines into record 1.
 */
#include "report/statistics_run.h"

#include <algorithm>
#include <array>

#include "engine/append_file.h"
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
    "There is a problem with the chosen file, please choose another one.";

struct MaskRecord {
  int64_t lines = 0;
  int64_t bytes = 0;
};
using MaskStatistics = std::array<MaskRecord, kMaxMasks + 1>;

// Counts each line into the records of the masks it matches (method 1), of its
// first matching mask (method 2), or into record 1 (method 3); record 0 takes
// the lines that match none of the counted masks.
class LineCounter final : public LineSinkWithRuns<LineCounter> {
 public:
  LineCounter(SplitMethod method, MaskMatcher& matcher, size_t counted, MaskStatistics& table)
      : method_(method),
        run_(matcher, counted,
             method == SplitMethod::MasksMany ? MatchPolicy::AllMatches : MatchPolicy::FirstMatch),
        table_(table) {}
  // The whole run is matched here in one go; Take then looks up its line by index, so a run must
  // be prepared before its lines are taken.
  void Prepare(std::span<const std::string_view> lines, const LiveSettings& live) override {
    run_.Prepare(lines, live);
  }
  void Take(size_t index, std::string_view line) override {
    const std::span<const uint32_t> matched = run_.ForLine(index);
    const auto length = static_cast<int64_t>(line.size());
    if (matched.empty()) {
      Count(0, length);
    } else if (method_ == SplitMethod::BlackAndWhite) {
      // One count however many masks there are, since this method uses the first-match policy.
      Count(1, length);
    } else {
      // Masks count from 0 and records from 1. Under method 1 a line matching masks 0 and 2 goes
      // into records 1 and 3, so the rows can add up to more than the lines read.
      for (const uint32_t mask : matched) Count(mask + 1, length);
    }
  }

 private:
  void Count(size_t record, int64_t length) {
    table_[record].lines += 1;
    table_[record].bytes += length;
  }
  SplitMethod method_;
  MatchedRun run_;
  // Not owned: the table must outlive the counter, and its totals are read after the counter is
  // gone.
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
    report += "\r\n" + row(k) + "Mask:[" + matcher.mask(k - 1) + "]";
  }
  report += "\r\nTotal records processed: " + std::to_string(lines);
  report += "\r\nTotal time taken: " + std::to_string(seconds) + " seconds :)";
  return report;
}

}  // namespace

std::string ReportPath(const std::string& source, SplitMethod method) {
  // The number is the enumerator's value: "a.txt" with value 2 gives "a.txt.stata.method2.txt".
  return source + ".stata.method" + std::to_string(static_cast<int>(method)) + ".txt";
}

PassOutcome StatisticsRun(PassHost& host, ProgramState& state, SplitMethod method) {
  PassOutcome outcome;
  const std::optional<std::string> existing = ExistingSource(host, kMissingSource);
  // Leaves before the guard exists and with `started` not set, so the inputs are never touched for
  // a missing source.
  if (!existing) return outcome;
  const std::string& path = *existing;
  PassGuard guard(host, state);
  outcome.started = true;

  host.LogMessage(StartLogLine(path, method, " stata]"));
  guard.DisableInputs();
  const PassClock::time_point runStart = PassStartTime();

  MaskMatcher matcher(SplitTextLines(host.MaskText()));
  MaskStatistics table{};
  // Row k reads record k, so the highest index used is kMaxMasks - 1, within the table's kMaxMasks
  // + 1 records.
  const size_t counted = std::min<size_t>(matcher.size(), kMaxMasks - 1);
  StrToInt(host.BufferSizeText());  // unused, but a bad text stops the pass here

  {
    SourceReader reader(path);
    LiveSettings live = LiveSettings::Read(host);
    LineCounter counter(method, matcher, counted, table);
    outcome.lines = ReadAllLines(host, reader, counter, live, runStart);
    reader.Close();
    // The report counts what was read; the pass says that there should have been more.
    outcome.failures.sourceShrink = reader.Shrink();
  }
  host.ShowCounter(outcome.lines, true);

  const std::string reportPath = ReportPath(path, method);
  // The elapsed time is taken before the report is written, so it covers building the matcher and
  // reading, but not the write.
  const std::string report =
      BuildReport(table, matcher, counted, outcome.lines, WholeSecondsSince(runStart));
  const AppendResult written = AppendTextToFile(reportPath, report);
  // A failed report does not end the pass: the reason travels in the outcome to ShowCompletion,
  // and the inputs are still enabled.
  if (!written.ok) {
    outcome.failures.reportFailed = true;
    outcome.failures.reportPath = reportPath;
    outcome.failures.reportReason = written.error;
  }

  host.LogMessage(CompleteLogLine(path, outcome.lines));
  host.ShowCompletion(CompletionText(outcome.lines), outcome.failures);
  guard.EnableInputs();
  return outcome;
}

}  // namespace quillon
