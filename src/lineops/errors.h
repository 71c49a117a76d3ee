#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quillon {

// An error that ends a command. Its text is exactly what the user is shown.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of a failed integer conversion: "<text>" is an invalid integer.
std::string InvalidIntegerMessage(std::string_view text);

}  // namespace quillon
