#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// What the window host needs of the main window during a pass: the inputs a
// pass reads and the few places where it shows how it is doing. The host sees
// the window through nothing else.
class PassWindow {
 public:
  virtual ~PassWindow() = default;

  virtual std::string SourcePath() const = 0;
  virtual std::string MaskText() const = 0;
  virtual std::string BufferSizeText() const = 0;
  virtual std::string PrepareSetting() const = 0;
  virtual int32_t BufferSize() const = 0;
  virtual int32_t FeedbackInterval() const = 0;
  virtual bool UseSubstring() const = 0;
  virtual bool UnicodeMode() const = 0;
  virtual bool ApplicationLogEnabled() const = 0;
  // The target file names, one per line of their list.
  virtual std::vector<std::string> TargetNames() const = 0;
  // Replaces the target file names by those generated for `source`.
  virtual void UseGeneratedNames(const std::string& source, std::string_view ending) = 0;

  // The source path, its button and the mask list are locked during a pass.
  virtual void SetInputsEnabled(bool enabled) = 0;
  virtual void ShowLineCount(int64_t lines) = 0;
  virtual void ShowSpeed(int64_t linesPerSecond) = 0;
  // The share of the source read (none when it has no size) and the time left
  // (none until there is a speed to go by).
  virtual void ShowProgress(std::optional<int> percent, std::optional<int64_t> secondsLeft) = 0;
  // The pass has read its last line (or stopped, or failed): the title and
  // the progress no longer show it as running.
  virtual void ShowPassEnded() = 0;
};

}  // namespace quillon
