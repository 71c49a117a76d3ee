// IniFile round trip: load any bytes, write and erase the window state's keys
// and sections, save, load again. A plain model of the file (sections in
// order, same-named sections merged, comments and foreign lines kept in place)
// says what the saved file must hold and what every key must read back: a
// line read from the file stays as it was, and a value written reads back
// exactly as written, whatever blanks and quotes it holds.
//
// Input: the ini file up to the first NUL, then one operation per line: the
// first byte picks a section and a key, the rest of the line is the value to
// write; a first byte '!' erases a list section instead.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ini_file.h"
#include "fuzz_support.h"
#include "lineops/text_lines.h"

namespace {

using quillon::fuzz::Escaped;

// The names the window state uses, in mixed letter case to show that case does not matter.
constexpr const char* kSections[] = {"Settings", "Settings.Memo1_Lines",
                                     "SETTINGS.memofilenames_lines"};
constexpr const char* kKeys[] = {"Edit1_Text", "Edit3_Text", "Count",
                                 "Item0",      "ITEM1",      "form1_width"};

std::string Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

std::string Fold(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return folded;
}

std::string StripQuotes(const std::string& value) {
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

struct ModelLine {
  bool verbatim;
  std::string key;
  std::string value;  // the whole line when verbatim; as written when `written`
  bool written = false;
};

struct ModelSection {
  std::string name;
  bool header;
  std::vector<ModelLine> lines;
};

struct Model {
  std::vector<ModelSection> sections;

  ModelSection* Find(std::string_view name) {
    for (ModelSection& section : sections) {
      if (section.header && Fold(section.name) == Fold(name)) return &section;
    }
    return nullptr;
  }

  // The first line of `key` in the sections named `name`, in file order: a
  // header that appears twice keeps two sections, read as if they were one.
  const ModelLine* FindKey(std::string_view name, std::string_view key) const {
    for (const ModelSection& section : sections) {
      if (!section.header || Fold(section.name) != Fold(name)) continue;
      for (const ModelLine& line : section.lines) {
        if (!line.verbatim && Fold(line.key) == Fold(key)) return &line;
      }
    }
    return nullptr;
  }

  static Model Parse(std::string_view text) {
    Model model;
    std::optional<size_t> current;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
      const std::string line = Trim(text.substr(start, i - start));
      start = i + 1;
      if (line.empty()) continue;
      if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        model.sections.push_back({line.substr(1, line.size() - 2), true, {}});
        current = model.sections.size() - 1;
        continue;
      }
      if (!current) {
        model.sections.push_back({"", false, {}});
        current = model.sections.size() - 1;
      }
      const size_t equals = line.find('=');
      ModelLine entry{true, "", line};
      if (line[0] != ';' && equals != std::string::npos) {
        entry = {false, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
      }
      model.sections[*current].lines.push_back(entry);
    }
    return model;
  }

  void Write(std::string_view section, std::string_view key, std::string_view value) {
    if (const ModelLine* found = FindKey(section, key)) {
      auto* line = const_cast<ModelLine*>(found);
      line->value = value;
      line->written = true;
      return;
    }
    ModelSection* target = Find(section);
    if (target == nullptr) {
      sections.push_back({std::string(section), true, {}});
      target = &sections.back();
    }
    target->lines.push_back({false, std::string(key), std::string(value), true});
  }

  void Erase(std::string_view section) {
    const std::string name = Fold(section);
    std::erase_if(sections, [&](const ModelSection& s) {
      const std::string folded = Fold(s.name);
      return s.header &&
             (folded == name || (folded.size() > name.size() && folded.starts_with(name) &&
                                 (folded[name.size()] == '.' || folded[name.size()] == '\\')));
    });
  }

  // What a key reads: a written value as written, any other with its quotes stripped.
  static std::string ReadValue(const ModelLine& line) {
    return line.written ? line.value : StripQuotes(line.value);
  }
};

// The saved file, parsed, against the model: the same sections, keys and
// verbatim lines in the same order; a line that was not written stays as it
// was, a written value reads back exactly, and one that the reading rules
// would leave alone is written as it is.
bool SavedMatches(const Model& saved, const Model& expected) {
  if (saved.sections.size() != expected.sections.size()) return false;
  for (size_t s = 0; s < saved.sections.size(); ++s) {
    const ModelSection& got = saved.sections[s];
    const ModelSection& want = expected.sections[s];
    if (got.name != want.name || got.header != want.header ||
        got.lines.size() != want.lines.size()) {
      return false;
    }
    for (size_t i = 0; i < got.lines.size(); ++i) {
      const ModelLine& line = got.lines[i];
      const ModelLine& model = want.lines[i];
      if (line.verbatim != model.verbatim || line.key != model.key) return false;
      if (!model.written) {
        if (line.value != model.value) return false;
        continue;
      }
      if (StripQuotes(line.value) != model.value) return false;
      const bool plain =
          Trim(model.value) == model.value && StripQuotes(model.value) == model.value;
      if (plain && line.value != model.value) return false;
    }
  }
  return true;
}

std::string Describe(const Model& model) {
  std::string text;
  for (const ModelSection& section : model.sections) {
    text += section.header ? "[" + Escaped(section.name) + "]\n" : "(no header)\n";
    for (const ModelLine& line : section.lines) {
      text += line.verbatim ? "  " + Escaped(line.value) + "\n"
                            : "  " + Escaped(line.key) + " = " + Escaped(line.value) + "\n";
    }
  }
  return text;
}

std::string ReadAll(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  FUZZ_CHECK(file != nullptr, "cannot reopen %s", path.c_str());
  std::string bytes;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const quillon::fuzz::ScratchFile file;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = std::min(input.find('\0'), input.size());
  const std::string_view original = input.substr(0, split);
  const std::string_view operations = split < input.size() ? input.substr(split + 1) : "";
  file.Assign(original);

  quillon::IniFile ini = quillon::IniFile::Load(file.path());
  Model model = Model::Parse(original);
  for (const std::string& op : quillon::SplitTextLines(operations)) {
    if (op.empty()) continue;
    const auto selector = static_cast<unsigned char>(op[0]);
    if (op[0] == '!') {
      const char* section = kSections[1 + (op.size() > 1 ? op[1] & 1 : 0)];
      ini.EraseSection(section);
      model.Erase(section);
      continue;
    }
    const char* section = kSections[selector % 3];
    const char* key = kKeys[(selector / 3) % 6];
    const std::string_view value = std::string_view(op).substr(1);
    ini.WriteString(section, key, value);
    model.Write(section, key, value);
  }
  ini.Save(file.path());
  const std::string saved = ReadAll(file.path());
  FUZZ_CHECK(saved == ini.Text(), "the saved file differs from Text()");

  const Model& expected = model;
  const Model got = Model::Parse(saved);
  FUZZ_CHECK(SavedMatches(got, expected), "saved file:\n%s\nexpected:\n%s", Describe(got).c_str(),
             Describe(expected).c_str());

  // Every key reads back as its first line in the sections of that name.
  const quillon::IniFile reloaded = quillon::IniFile::Load(file.path());
  for (const ModelSection& section : expected.sections) {
    if (!section.header) continue;
    FUZZ_CHECK(reloaded.HasSection(section.name), "section [%s] missing",
               Escaped(section.name).c_str());
    for (const ModelLine& line : section.lines) {
      if (line.verbatim) continue;
      const std::string first = Model::ReadValue(*expected.FindKey(section.name, line.key));
      const std::optional<std::string> value = reloaded.Read(section.name, line.key);
      FUZZ_CHECK(value == first, "[%s] %s reads %s, expected %s", Escaped(section.name).c_str(),
                 Escaped(line.key).c_str(), value ? Escaped(*value).c_str() : "nothing",
                 Escaped(first).c_str());
    }
  }
  // Once read back, saving again changes nothing.
  FUZZ_CHECK(quillon::IniFile::Parse(reloaded.Text()).Text() == reloaded.Text(),
             "a second round trip changes the file");
  return 0;
}
