/*
 * Works out how many bytes of memory this process can still take: the smallest of what
 * /proc/meminfo reports and what the process's memory control group and the groups above it leave
 * free. MemoryRoom reads the files and passes their text to two parsers that open nothing
 * themselves. A file that is absent or does not parse sets no bound. An empty result means that no
 * figure was found, which is not the same as 0, no room left.
 */
#include "engine/memory_room.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace quillon {

namespace {

std::optional<std::string> FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Takes the leading digits and ignores what follows: " 16384 kB" gives 16384. "max" and a number
// too large for 64 bits give nothing.
std::optional<uint64_t> Number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// The value in kB of the line "name: N kB", in bytes.
std::optional<uint64_t> MeminfoBytes(std::string_view meminfo, std::string_view name) {
  for (size_t at = 0; at < meminfo.size();) {
    size_t end = meminfo.find('\n', at);
    if (end == std::string_view::npos) end = meminfo.size();
    const std::string_view line = meminfo.substr(at, end - at);
    // The colon must come right after the name, so a longer name that begins the same way does not
    // match.
    if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
      const std::optional<uint64_t> kib = Number(line.substr(name.size() + 1));
      if (kib) return *kib * 1024;
      return std::nullopt;
    }
    at = end + 1;
  }
  return std::nullopt;
}

// The memory control group of this process and where its files are: the
// unified hierarchy (v2, "0::/path") or the memory controller's own (v1,
// "N:memory:/path").
struct MemoryCgroup {
  std::string root;   // the mounted hierarchy
  std::string group;  // "/" or "/a/b"
  const char* limitFile;
  const char* usageFile;
};

// A line that names the memory controller wins at once, wherever it stands; the "0::" line is only
// the fallback, since both can be present together.
std::optional<MemoryCgroup> OwnMemoryCgroup() {
  const std::optional<std::string> text = FileText("/proc/self/cgroup");
  if (!text) return std::nullopt;
  std::optional<MemoryCgroup> unified;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string_view controllers =
        std::string_view(line).substr(first + 1, second - first - 1);
    // Only the first two colons separate fields, so a group path may hold colons itself.
    std::string group = line.substr(second + 1);
    for (size_t at = 0; at <= controllers.size();) {
      size_t end = controllers.find(',', at);
      if (end == std::string_view::npos) end = controllers.size();
      if (controllers.substr(at, end - at) == "memory") {
        return MemoryCgroup{"/sys/fs/cgroup/memory", std::move(group), "memory.limit_in_bytes",
                            "memory.usage_in_bytes"};
      }
      at = end + 1;
    }
    if (first == 1 && line[0] == '0' && controllers.empty()) {
      unified = MemoryCgroup{"/sys/fs/cgroup", std::move(group), "memory.max", "memory.current"};
    }
  }
  return unified;
}

}  // namespace

std::optional<uint64_t> MemoryRoomFromMeminfo(std::string_view meminfo) {
  const std::optional<uint64_t> available = MeminfoBytes(meminfo, "MemAvailable");
  if (!available) return std::nullopt;
  return *available + MeminfoBytes(meminfo, "SwapFree").value_or(0);
}

std::optional<uint64_t> MemoryRoomFromCgroup(std::string_view max, std::string_view current) {
  const std::optional<uint64_t> limit = Number(max);
  const std::optional<uint64_t> used = Number(current);
  if (!limit || !used) return std::nullopt;  // "max": no limit
  // Usage can stand above the limit, and the unsigned difference would then wrap to a huge room.
  return *limit > *used ? *limit - *used : 0;
}

std::optional<uint64_t> MemoryRoom() {
  std::optional<uint64_t> room;
  const auto take = [&room](std::optional<uint64_t> value) {
    if (value) room = room ? std::min(*room, *value) : *value;
  };
  if (const std::optional<std::string> meminfo = FileText("/proc/meminfo")) {
    take(MemoryRoomFromMeminfo(*meminfo));
  }
  // A limit may be set on the group or on any group above it.
  if (std::optional<MemoryCgroup> cgroup = OwnMemoryCgroup()) {
    std::string group = cgroup->group;
    // Climbs one level a turn: "/a/b" is followed by "/a", then "/", which is read too before the
    // loop ends.
    for (;;) {
      const std::string folder = cgroup->root + (group == "/" ? std::string() : group) + "/";
      const std::optional<std::string> max = FileText(folder + cgroup->limitFile);
      const std::optional<std::string> current = FileText(folder + cgroup->usageFile);
      // A level without both files, such as the root of the unified hierarchy, sets no bound.
      if (max && current) take(MemoryRoomFromCgroup(*max, *current));
      const size_t slash = group.rfind('/');
      if (slash == std::string::npos || group == "/") break;
      group = slash == 0 ? "/" : group.substr(0, slash);
    }
  }
  return room;
}

}  // namespace quillon
