/*
 * Builds target names by appending alone: source "a.txt" with k 12 gives "a.txt.12.txt", the
 * source's own ending kept.
 */
#include "engine/pass_defaults.h"

namespace quillon {

std::string DefaultTargetName(std::string_view source, int k) {
  return DefaultTargetName(source, k, kPlainNameEnding);
}

std::string DefaultTargetName(std::string_view source, int k, std::string_view ending) {
  std::string name(source);
  name += '.';
  name += std::to_string(k);
  name += ending;
  return name;
}

}  // namespace quillon
