#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pass_progress.h"
#include "engine/target_checks.h"
#include "lineops/text_lines.h"

namespace quillon {

// The source path that stands for standard input: its descriptor 0 is read
// where it stands, never opened anew, so that what the shell has read of it
// stays read, and sockets and files opened for the program by others work.
inline constexpr std::string_view kStandardInputSource = "/dev/stdin";

struct WriteFailures;

// Thrown out of a pass when the host asked it to stop (the window is closing).
// Not an error: nothing is shown for it.
class PassStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "pass stopped"; }
};

// The answers to the questions a host may be asked before a pass reads
// anything. The defaults of PassHost keep the behaviour of a pass that asks
// nothing.
enum class NamesAnswer : uint8_t {
  UseSourceNames,  // regenerate the names from the source path, then run
  KeepNames,       // run with the names as they are
  Cancel,          // do not run
};
enum class ExistingOutputsAnswer : uint8_t {
  Append,   // add the new lines after what the files hold
  Replace,  // delete the command's existing output files first
  Cancel,
};

// Everything a pass reads from the window or shows on it. The window, the
// command-line tool and the tests each implement it.
//
// Contract: the live values (BufferSize, FeedbackInterval, UseSubstring,
// UnicodeMode, TargetName) change only inside ProcessEvents(), which is where
// the window lets its pending events run. The engine re-reads them after every
// ProcessEvents() that returns true, so a change applies from the next line.
class PassHost {
 public:
  virtual ~PassHost() = default;

  // Read when a pass starts.
  virtual std::string SourcePath() = 0;      // the source path (a split reads it again at the end)
  virtual std::string MaskText() = 0;        // the mask list, one mask per line
  virtual std::string BufferSizeText() = 0;  // the buffer size as typed
  virtual std::string PrepareSetting() = 0;  // the prepare setting, e.g. "/3010"
  // The masks of MaskText(), one a line (as SplitTextLines cuts them). A
  // host that holds the text shares it: a list of a million host names is
  // some 17 MB, and a copy of it costs a tenth of preparing the list.
  virtual TextLines MaskLines() { return TextLines::Cut(MaskText()); }
  // The path the statistics report is named after: the source's own unless
  // the host was given another (standard input has no name to build on).
  virtual std::string OutputPrefix() { return SourcePath(); }

  // Live values.
  virtual int32_t BufferSize() = 0;        // lines per buffer before a write, 1..1000000
  virtual int32_t FeedbackInterval() = 0;  // lines between feedback points, 1..100000
  virtual bool UseSubstring() = 0;         // "Use SubString not Mask"
  virtual bool UnicodeMode() = 0;          // "Unicode mode"
  // Line k of the output file names; nullopt when the list has no line k.
  virtual std::optional<std::string> TargetName(int k) = 0;

  // Application log line (written only when the log toggle is on).
  virtual void LogMessage(const std::string& text) = 0;
  // "There is a problem with ... file" when the source is missing, with the
  // path and why it cannot be read ("does not exist", "is a folder").
  virtual void ShowSourceProblem(const std::string& text, const std::string& path,
                                 const std::string& reason) = 0;

  // Before a split pass reads anything, when the output names are exactly
  // those generated for `namesSource`, another path than `source`, all with
  // `ending` (".txt", ".txt.gz" or ".txt.zst").
  virtual NamesAnswer AskNamesForOtherSource(const std::string& /*namesSource*/,
                                             const std::string& /*source*/,
                                             std::string_view /*ending*/) {
    return NamesAnswer::KeepNames;
  }
  // Replaces the output names by those generated for `source` with `ending`
  // (the answer UseSourceNames).
  virtual void UseGeneratedNames(const std::string& /*source*/, std::string_view /*ending*/) {}
  // Before a pass reads anything, when some folders of its outputs cannot
  // take files: true runs it anyway (the lines sent there are lost and
  // reported), false cancels it.
  virtual bool AskRunWithUnwritableFolders(const std::vector<UnwritableFolder>& /*folders*/) {
    return true;
  }
  // Before a split pass reads anything, when some of its output files
  // already hold lines.
  virtual ExistingOutputsAnswer AskExistingOutputs(const std::vector<std::string>& /*files*/) {
    return ExistingOutputsAnswer::Append;
  }
  // The statistics report the pass appended to.
  virtual void ShowReportFile(const std::string& /*path*/) {}
  // The completion message "Job is done :)" CR LF n " records processed";
  // returns when the user has closed it. What went wrong without stopping the
  // pass (lines or a report not written, a source cut short), if anything, is
  // listed with it.
  virtual void ShowCompletion(const std::string& text, const WriteFailures& failures) = 0;
  virtual void SetInputsEnabled(bool enabled) = 0;  // the source, its chooser and the masks
  // The number of lines read, at every feedback point and, with final set, once with
  // the total at the end. A host may defer painting all but the final value.
  virtual void ShowCounter(int64_t lines, bool final) = 0;
  virtual void ShowSpeed(int64_t linesPerSecond) = 0;  // the average speed

  // Feedback point: lets pending window events run. Returns true when events
  // ran, so that live values may have changed. A host may skip the events
  // when too little time has passed since the last time and return false.
  virtual bool ProcessEvents() = 0;
  // True once the user has asked to end the program during the pass; the pass
  // then stops at once without writing what its buffers still hold.
  virtual bool StopRequested() { return false; }

  // True once the user has asked to stop the pass (Stop, Esc, Ctrl+C), read at
  // every feedback point. The pass then ends there as if the source ended
  // after the lines read so far: it writes what its buffers hold, in the
  // order of its final flush, and calls ShowStopped in place of ShowCompletion.
  virtual bool StopPassRequested() { return false; }
  // "Job stopped" CR LF n " records processed", with what went wrong as for
  // ShowCompletion.
  virtual void ShowStopped(int64_t lines, const WriteFailures& failures) {
    ShowCompletion("Job stopped\r\n" + std::to_string(lines) + " records processed", failures);
  }
  // How far the pass has come, at every feedback point. A host shows it only
  // when it can paint, like the counter.
  virtual void ShowProgress(const PassProgress& /*progress*/) {}
};

}  // namespace quillon
