#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/name_index.h"

namespace quillon {

// Removes leading and trailing blanks and control characters (bytes up to 32).
std::string_view TrimBlanks(std::string_view text);

// An ini file held in memory. Reading trims every line, skips empty lines,
// compares section and key names without regard to ASCII letter case and
// strips one pair of matching quotes from a value. Comment lines (";") and
// lines that are neither a section nor a key keep their place, so writing
// changes nothing but the keys and sections written to. A section whose
// header appears twice stays two sections, written back as they stand; a key
// is read and replaced where it first stands in them, a new key goes to the first.
//
// A value is written so that those reading rules give it back exactly: one
// that they would change (blanks or control characters at either end, or a
// pair of matching quotes around it) is written inside one more pair of
// double quotes. Values hold no line breaks.
//
// The file's text is kept as it was read, in one piece, and lines refer into
// it; written keys and values go to storage of their own. So a file of many
// lines costs little more than its size, and the IniFile can be moved but not
// copied.
class IniFile {
 public:
  IniFile() = default;
  IniFile(IniFile&&) = default;
  IniFile& operator=(IniFile&&) = default;

  static IniFile Parse(std::string_view text);
  // Reads the file at path; a missing file gives an empty ini. Throws
  // std::runtime_error when a file exists there but cannot be read.
  static IniFile Load(const std::string& path);

  // The whole file: CR LF after every line, an empty line between sections.
  std::string Text() const;
  // Rewrites the file at path, or the file it links to; throws
  // std::runtime_error on failure.
  void Save(const std::string& path) const;

  // The value of a key, without surrounding quotes; nullopt when it is missing.
  std::optional<std::string> Read(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;
  // Replaces the key's value in place, or appends the key to the end of its
  // section; a new section goes to the end of the file.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Removes the section and every section whose name continues it with "." or "\".
  void EraseSection(std::string_view section);
  bool HasSection(std::string_view section) const;
  // The number of key lines in the section (0 when it is missing).
  size_t KeyCount(std::string_view section) const;
  // Calls visit(key, value) for every key line of the section in file order,
  // values without surrounding quotes, until it returns false. Reading a long
  // list this way builds no index of its keys.
  void VisitKeys(std::string_view section,
                 const std::function<bool(std::string_view, std::string_view)>& visit) const;

 private:
  // One line of a section: a key and its value, or a verbatim line (key null,
  // value the whole line). Both point into storage_.
  struct Line {
    const char* key;
    const char* value;
    uint32_t keyLength;
    uint32_t valueLength;

    bool verbatim() const { return key == nullptr; }
    std::string_view Key() const { return {key, keyLength}; }
    std::string_view Value() const { return {value, valueLength}; }
  };

  struct Section {
    std::string name;  // empty for the lines before the first section
    bool hasHeader = false;
    std::vector<Line> lines;
    size_t keyLines = 0;
    // Built on the first search, so that reading a long list in order, and
    // dropping it, never pays for it.
    mutable NameIndex keys;  // the first key line of each name
    mutable size_t indexedLines = 0;

    void AddLine(Line line);
    std::optional<uint32_t> FindKey(std::string_view key) const;
  };

  void ParseText(std::string_view text);
  std::string_view Keep(std::string_view text, bool quoted = false);
  template <class Sink>
  void WriteText(Sink& sink) const;

  const Section* FindSection(std::string_view name) const;
  // The section (of those named `section`) and line where `key` stands, or nullptr.
  std::pair<const Section*, uint32_t> FindEntry(std::string_view section,
                                                std::string_view key) const;
  Section* FindSection(std::string_view name);
  Section& AddSection(std::string name, bool hasHeader);
  void ReindexSections();

  std::deque<std::string> storage_;  // blocks that never move once written to
  std::vector<Section> sections_;
  NameIndex sectionIndex_;  // sections with a header
};

}  // namespace quillon
