#include "engine/pass_defaults.h"

namespace quillon {

std::string DefaultTargetName(std::string_view source, int k) {
  std::string name(source);
  name += '.';
  name += std::to_string(k);
  name += ".txt";
  return name;
}

}  // namespace quillon
