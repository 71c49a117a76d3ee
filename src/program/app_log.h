#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "engine/output/append_file.h"

namespace quillon {

// The application log: one timestamped line per call, appended to a file
// while the log toggle is on.
class AppLog {
 public:
  // `createsFolder`: the log's folder is made, when missing, by the first line
  // written, and not before.
  explicit AppLog(std::string path, bool createsFolder = false)
      : path_(std::move(path)), createsFolder_(createsFolder) {}
  // The running executable's full path followed by ".log"; for an installed
  // program the log in the user's state folder (see state_location.h).
  static std::string DefaultPath();
  // The log at DefaultPath, whose folder in the user's state folder is made
  // only once a line is written to it.
  static AppLog Default();

  const std::string& path() const { return path_; }
  // Appends "<timestamp>: <message>" CR LF when enabled, control characters of
  // the message written as \xHH so that no text can start a line of its own.
  // Returns whether the line was written (a disabled log writes nothing and
  // succeeds); what to make of a failure is the caller's choice.
  AppendResult LogMessage(bool enabled, const std::string& message) const;

 private:
  std::string path_;
  bool createsFolder_ = false;
};

// `text` with every control character (bytes 0-31 and 127) written as \xHH,
// hex digits in upper case; all other bytes as they are.
std::string EscapeControlCharacters(std::string_view text);

// "yyyy.mm.dd-hh:nn:ss" with the locale's time separator in place of ':'.
std::string LogTimestamp(const std::tm& local, char timeSeparator);
// The time separator of the current locale, ':' when it reports none.
char LocaleTimeSeparator();

}  // namespace quillon
