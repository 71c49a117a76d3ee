#pragma once

#include <QString>
#include <string_view>

namespace quillon {

// Text from the engine's tables and defaults, which are UTF-8.
inline QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace quillon
