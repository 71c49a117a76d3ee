#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillon {

// How many more bytes the process can take before the system would have to
// end a process to make room (the OOM killer): the memory available with the
// free swap, and below every memory limit of its control group. nullopt when
// the system says nothing. Read anew at each call, so for rare, large
// allocations only: a line that outgrows its buffer, a mask file.
std::optional<uint64_t> MemoryRoom();

// The parts of MemoryRoom, on the texts of the files they read.
// MemAvailable + SwapFree of /proc/meminfo, in bytes.
std::optional<uint64_t> MemoryRoomFromMeminfo(std::string_view meminfo);
// A control group's memory limit less its usage (memory.max and
// memory.current, or memory.limit_in_bytes and memory.usage_in_bytes); nullopt
// for "max", no limit.
std::optional<uint64_t> MemoryRoomFromCgroup(std::string_view max, std::string_view current);

}  // namespace quillon
