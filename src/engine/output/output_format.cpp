/*
 * Looks at the ending alone, so "a.gz.txt" is plain.
 */
#include "engine/output/output_format.h"

namespace quillon {

OutputFormat OutputFormatOfName(std::string_view name) {
  if (name.ends_with(".gz")) return OutputFormat::Gzip;
  if (name.ends_with(".zst")) return OutputFormat::Zstd;
  return OutputFormat::Plain;
}

}  // namespace quillon
