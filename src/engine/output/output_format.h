#pragma once

#include <string_view>

namespace quillon {

// How a target file is written: as the plain text, or as gzip or zstd data
// whose every appended block is one complete member or frame.
enum class OutputFormat { Plain, Gzip, Zstd };

// The format a target's name asks for: ".gz" and ".zst" at its end, in lower
// case only (as the compressors name their files); any other name is plain.
OutputFormat OutputFormatOfName(std::string_view name);

}  // namespace quillon
