/*
 * Turns the argument list into one action in a single pass from left to right. The first bad
 * argument ends the pass with an error, even after --help. Otherwise help outranks version in
 * either order, and a file name is kept beside both.
 */
#include "app/app_arguments.h"

namespace quillon {

AppArguments ParseAppArguments(const std::vector<std::string>& arguments) {
  AppArguments result;
  bool optionsEnded = false;
  bool haveFile = false;
  auto fail = [&result](std::string message) {
    result.action = AppArguments::Action::Error;
    result.error = "quillon: " + std::move(message) + " (try 'quillon --help')";
    return result;
  };
  for (const std::string& argument : arguments) {
    // Only the first "--" is dropped: in "-- --" the second becomes the file name.
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
      result.action = AppArguments::Action::Help;
    } else if (!optionsEnded && argument == "--version") {
      if (result.action != AppArguments::Action::Help)
        result.action = AppArguments::Action::Version;
    } else if (!optionsEnded && argument.starts_with('-') && argument != "-") {
      // A lone "-" does not get here; it is taken as a file name.
      return fail("unknown option " + argument);
    } else if (haveFile) {
      return fail("more than one file given");
    } else if (argument.empty()) {
      return fail("the file name is empty");
    } else {
      haveFile = true;
      result.file = argument;
    }
  }
  return result;
}

std::string AppUsageText() {
  return "Usage: quillon [FILE]\n"
         "Opens the Quillon window; with FILE, that file as the source.\n"
         "\n"
         "  -h, --help   show this text\n"
         "  --version    show the version\n";
}

}  // namespace quillon
