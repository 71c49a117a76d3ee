#pragma once

#include <ctime>
#include <string>

namespace quillon {

// The application log: one timestamped line per call, appended to a file
// while the log toggle is on.
class AppLog {
 public:
  explicit AppLog(std::string path) : path_(std::move(path)) {}
  // The running executable's full path followed by ".log"; for an installed
  // program the log in the user's state folder (see state_location.h).
  static std::string DefaultPath();

  const std::string& path() const { return path_; }
  // Appends "<timestamp>: <message>" CR LF when enabled; a failed write is silent.
  void LogMessage(bool enabled, const std::string& message) const;

 private:
  std::string path_;
};

// "yyyy.mm.dd-hh:nn:ss" with the locale's time separator in place of ':'.
std::string LogTimestamp(const std::tm& local, char timeSeparator);
// The time separator of the current locale, ':' when it reports none.
char LocaleTimeSeparator();

}  // namespace quillon
