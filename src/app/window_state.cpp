#include "app/window_state.h"

#include <algorithm>
#include <limits>

#include "lineops/integer_text.h"
#include "program/state_location.h"

namespace quillon {
namespace {

constexpr std::string_view kMemo1Key = "Memo1_Lines";
constexpr std::string_view kMemoFileNamesKey = "MemoFileNames_Lines";
// A list has at most one line per key of its section, or this many when its
// Count is larger, the missing items reading as empty lines: a hand-edited
// Count of billions would otherwise fill memory with empty lines.
constexpr size_t kMaxListLinesWithoutItems = 1'000'000;

std::string ListSection(std::string_view key) {
  return std::string(kStateSection) + "." + std::string(key);
}

// Texts come back exactly as they were written: the ini writer protects
// blanks and quotes at either end.
std::string ReadText(const IniFile& ini, std::string_view key, const std::string& current) {
  return ini.ReadString(kStateSection, key, current);
}

// An optionally signed decimal whole number. One beyond the 32-bit range is
// still a whole number and goes to the nearer limit; anything else reads as 0.
int32_t WholeNumberOrZero(std::string_view text) {
  if (const std::optional<int32_t> value = ParseInt32(text)) return *value;
  const size_t sign = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  const std::string_view digits = text.substr(sign);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  return text[0] == '-' ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
}

int32_t ReadNumber(const IniFile& ini, std::string_view section, std::string_view key,
                   int32_t current) {
  return WholeNumberOrZero(TrimBlanks(ini.ReadString(section, key, std::to_string(current))));
}

bool ReadCheck(const IniFile& ini, std::string_view key, bool current) {
  return ReadNumber(ini, kStateSection, key, current ? 1 : 0) != 0;
}

// The index of a key "Item" + index as the writer spells it: any letter case,
// decimal digits without sign or leading zero.
std::optional<size_t> ItemIndex(std::string_view key) {
  constexpr std::string_view kPrefix = "Item";
  if (key.size() <= kPrefix.size() || !SameIniName(key.substr(0, kPrefix.size()), kPrefix)) {
    return std::nullopt;
  }
  const std::string_view digits = key.substr(kPrefix.size());
  if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  size_t index = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<size_t>(c - '0');
  }
  return index;
}

// One walk over the list's section in file order, so that a long list costs
// no key lookups; the first of two keys with the same name counts, as it does
// for a lookup.
std::vector<std::string> ReadList(const IniFile& ini, std::string_view key,
                                  const std::vector<std::string>& current) {
  const std::string section = ListSection(key);
  std::string countText = "0";
  ini.VisitKeys(section, [&countText](std::string_view name, std::string_view value) {
    if (!SameIniName(name, "Count")) return true;
    countText = value;
    return false;
  });
  const int32_t asked = WholeNumberOrZero(TrimBlanks(countText));
  if (asked <= 0) return current;
  const size_t count = std::min(static_cast<size_t>(asked),
                                std::max(kMaxListLinesWithoutItems, ini.KeyCount(section)));
  std::vector<std::string> lines(count);
  std::vector<bool> found(count);
  ini.VisitKeys(section, [&](std::string_view name, std::string_view value) {
    const std::optional<size_t> index = ItemIndex(name);
    if (index && *index < count && !found[*index]) {
      found[*index] = true;
      lines[*index] = value;
    }
    return true;
  });
  return lines;
}

void WriteList(IniFile& ini, std::string_view key, const std::vector<std::string>& lines) {
  const std::string section = ListSection(key);
  ini.EraseSection(section);
  if (lines.empty()) return;
  ini.WriteString(section, "Count", std::to_string(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) {
    ini.WriteString(section, "Item" + std::to_string(i), lines[i]);
  }
}

}  // namespace

WindowState ReadWindowState(const IniFile& ini, const WindowState& current) {
  WindowState state;
  state.edit1Text = ReadText(ini, "Edit1_Text", current.edit1Text);
  state.edit3Text = ReadText(ini, "Edit3_Text", current.edit3Text);
  state.height = ReadNumber(ini, kStateSection, "Form1_Height", current.height);
  state.memo1Lines = ReadList(ini, kMemo1Key, current.memo1Lines);
  state.memoFileNamesLines = ReadList(ini, kMemoFileNamesKey, current.memoFileNamesLines);
  state.menuItem16Checked = ReadCheck(ini, "MenuItem16_Checked", current.menuItem16Checked);
  state.menuItem19Checked = ReadCheck(ini, "MenuItem19_Checked", current.menuItem19Checked);
  state.spinEdit1Value = ReadNumber(ini, kStateSection, "SpinEdit1_Value", current.spinEdit1Value);
  state.width = ReadNumber(ini, kStateSection, "Form1_Width", current.width);
  return state;
}

void WriteWindowState(IniFile& ini, const WindowState& state) {
  ini.WriteString(kStateSection, "Edit1_Text", state.edit1Text);
  ini.WriteString(kStateSection, "Edit3_Text", state.edit3Text);
  ini.WriteString(kStateSection, "Form1_Height", std::to_string(state.height));
  WriteList(ini, kMemo1Key, state.memo1Lines);
  WriteList(ini, kMemoFileNamesKey, state.memoFileNamesLines);
  ini.WriteString(kStateSection, "MenuItem16_Checked", state.menuItem16Checked ? "1" : "0");
  ini.WriteString(kStateSection, "MenuItem19_Checked", state.menuItem19Checked ? "1" : "0");
  ini.WriteString(kStateSection, "SpinEdit1_Value", std::to_string(state.spinEdit1Value));
  ini.WriteString(kStateSection, "Form1_Width", std::to_string(state.width));
}

std::string IniPathForExecutable(std::string_view executablePath) {
  return IniBesideExecutable(executablePath);
}

WindowState WindowStateStore::Restore(const WindowState& current) {
  const IniFile ini = IniFile::Load(path_);
  WindowState state = ReadWindowState(ini, current);
  restored_ = true;
  return state;
}

void WindowStateStore::Save(const WindowState& state) {
  if (!restored_ || saved_) return;
  saved_ = true;
  try {
    IniFile ini = IniFile::Load(path_);
    WriteWindowState(ini, state);
    ini.Save(path_);
  } catch (const std::exception&) {
    // An unwritable folder loses the state without a message.
  }
}

}  // namespace quillon
