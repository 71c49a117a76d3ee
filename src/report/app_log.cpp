/*
 * Formats a message as one timestamped line and hands it to AppendTextToFile. LogMessage does
 * nothing when disabled; otherwise it takes the current local time and joins LogTimestamp's text,
 * the message and CR LF. The locale is asked for its separator on each enabled call, and the path
 * is the only state an AppLog keeps.
 */
#include "report/app_log.h"

#include <langinfo.h>

#include <chrono>
#include <cstdio>
#include <string_view>

#include "engine/append_file.h"
#include "report/state_location.h"

namespace quillon {

std::string AppLog::DefaultPath() {
  return CurrentStatePaths().log;
}

char LocaleTimeSeparator() {
  // The character that follows the hour in the locale's time format.
  const std::string_view format = nl_langinfo(T_FMT);
  for (size_t i = 0; i + 2 < format.size(); ++i) {
    if (format[i] == '%' && (format[i + 1] == 'H' || format[i + 1] == 'I' || format[i + 1] == 'k' ||
                             format[i + 1] == 'l')) {
      // Only the first hour field counts: "%H.%M" gives a dot, while "%H %M" ends the search and
      // gives the default colon.
      const char separator = format[i + 2];
      if (separator != '%' && separator != ' ') return separator;
      break;
    }
  }
  return ':';
}

std::string LogTimestamp(const std::tm& local, char timeSeparator) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d.%02d.%02d-%02d%c%02d%c%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, timeSeparator, local.tm_min,
                timeSeparator, local.tm_sec);
  return text;
}

void AppLog::LogMessage(bool enabled, const std::string& message) const {
  if (!enabled) return;
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  const std::string line = LogTimestamp(local, LocaleTimeSeparator()) + ": " + message + "\r\n";
  AppendTextToFile(path_, line);  // a failed log line is dropped without a word
}

}  // namespace quillon
