/*
 * Turns a message into one timestamped line and appends it to the log file. LogMessage takes the
 * clock as local time, formats it with the locale's separator, escapes the message and returns the
 * result of AppendTextToFile. The log's place comes from ResolveCurrentStatePaths, and Default
 * passes on whether it lies beside the executable, which decides if LogMessage makes the folder
 * before it appends.
 */
#include "program/app_log.h"

#include <langinfo.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/output/append_file.h"
#include "program/state_location.h"

namespace quillon {

std::string AppLog::DefaultPath() {
  return ResolveCurrentStatePaths().log;
}

AppLog AppLog::Default() {
  const StatePaths paths = ResolveCurrentStatePaths();
  return AppLog(paths.log, !paths.besideExecutable);
}

std::string EscapeControlCharacters(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and fall below 0x20, so UTF-8
    // text would be escaped too without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      escaped += c;
      continue;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    escaped += "\\x";
    // High half first: a line feed, byte 10, becomes \x0A.
    escaped += kHex[byte >> 4];
    escaped += kHex[byte & 0xF];
  }
  return escaped;
}

char LocaleTimeSeparator() {
  // The character that follows the hour in the locale's time format.
  const std::string_view format = nl_langinfo(T_FMT);
  // The bound leaves room for the character after the field. "%H:%M:%S" yields the colon at index
  // 2, while a two-character format such as "%T" never enters the loop and gets the default.
  for (size_t i = 0; i + 2 < format.size(); ++i) {
    if (format[i] == '%' && (format[i + 1] == 'H' || format[i + 1] == 'I' || format[i + 1] == 'k' ||
                             format[i + 1] == 'l')) {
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

AppendResult AppLog::LogMessage(bool enabled, const std::string& message) const {
  if (!enabled) return {};
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  const std::string line =
      LogTimestamp(local, LocaleTimeSeparator()) + ": " + EscapeControlCharacters(message) + "\r\n";
  if (createsFolder_) {
    // A folder that cannot be made makes the append below fail, with the reason.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), error);
  }
  return AppendTextToFile(path_, line);
}

}  // namespace quillon
