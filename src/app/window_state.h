#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ini_file.h"

namespace quillon {

// The nine persisted entries of the main window, in the order in which they
// are read and written.
struct WindowState {
  std::string edit1Text;
  std::string edit3Text;
  int32_t height = 0;
  std::vector<std::string> memo1Lines;
  std::vector<std::string> memoFileNamesLines;
  bool menuItem16Checked = false;
  bool menuItem19Checked = false;
  int32_t spinEdit1Value = 0;
  int32_t width = 0;
};

inline constexpr std::string_view kStateSection = "Settings";

// The entries found in the ini; an entry that is missing keeps its current value.
// Texts and list items come back exactly as written; numbers are trimmed, numbers
// that are not whole read as 0, and a list is only replaced when its Count is above 0.
WindowState ReadWindowState(const IniFile& ini, const WindowState& current);
// Writes the entries into the ini, texts as they are; each list section is
// rewritten from scratch.
void WriteWindowState(IniFile& ini, const WindowState& state);

// The state file beside the executable: its extension replaced by ".ini", or
// ".ini" appended when the file name has none.
std::string IniPathForExecutable(std::string_view executablePath);

// The window's state store: restores once, saves at most once, and only after
// a restore. Restore throws when the file exists but cannot be read, and then
// nothing is ever saved, so that file is not overwritten. A failed save is silent.
class WindowStateStore {
 public:
  explicit WindowStateStore(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  WindowState Restore(const WindowState& current);
  void Save(const WindowState& state);

 private:
  std::string path_;
  bool restored_ = false;
  bool saved_ = false;
};

}  // namespace quillon
