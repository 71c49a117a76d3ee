#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace quillon {

// An error that ends a command. Its text is exactly what the user is shown.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of a failed integer conversion: "<text>" is an invalid integer.
std::string InvalidIntegerMessage(std::string_view text);

// The error of an allocation that failed: "Not enough memory for <what>: " and
// the system's words for `error` (ENOMEM when the failure gave no reason).
inline CommandError NotEnoughMemory(std::string_view what, int error = ENOMEM) {
  return CommandError("Not enough memory for " + std::string(what) + ": " +
                      std::generic_category().message(error));
}

}  // namespace quillon
