#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillon {

// Removes leading and trailing blanks and control characters (bytes up to 32).
std::string TrimBlanks(std::string_view text);

// An ini file held in memory. Reading trims every line, skips empty lines,
// compares section and key names without regard to ASCII letter case and
// strips one pair of matching quotes from a value. Comment lines (";") and
// lines that are neither a section nor a key keep their place, so writing
// changes nothing but the keys and sections written to.
class IniFile {
 public:
  IniFile() = default;
  static IniFile Parse(std::string_view text);
  // Reads the file at path; a missing file gives an empty ini. Throws
  // std::runtime_error when a file exists there but cannot be read.
  static IniFile Load(const std::string& path);

  // The whole file: CR LF after every line, an empty line between sections.
  std::string Text() const;
  // Rewrites the file at path; throws std::runtime_error on failure.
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

 private:
  struct Line {
    std::string key;    // empty for a verbatim line
    std::string value;  // or the whole verbatim line
    bool verbatim = false;
  };
  struct Section {
    std::string name;  // empty for the lines before the first section
    bool hasHeader = false;
    std::vector<Line> lines;
    std::unordered_map<std::string, size_t> keyIndex;  // folded key -> first line with it

    void AddLine(Line line);
  };

  const Section* FindSection(std::string_view name) const;
  Section* FindSection(std::string_view name);
  Section& AddSection(std::string name, bool hasHeader);

  std::vector<Section> sections_;
};

}  // namespace quillon
