/*
 * Writes a date and time as text with separators taken from the locale. The locale's date and time
 * patterns are each scanned for a first separator, and the pair found goes to the formatter with
 * the broken-down time.
 */
#include "platform/dos/date_time.h"

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstring>

namespace dos {
namespace {

// The first character of a strftime format that is neither a conversion nor a letter.
char SeparatorOf(const char* format, char fallback) {
  if (!format) return fallback;
  for (const char* p = format; *p; ++p) {
    if (*p == '%') {
      // Skips the conversion letter with its percent sign: "%d.%m.%Y" gives '.', while "%T" has no
      // separator and ends at the fallback.
      if (*++p == '\0') break;
      continue;
    }
    if (*p != ' ' && !std::strchr("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", *p)) {
      return *p;
    }
  }
  return fallback;
}

}  // namespace

CountrySeparators CurrentCountrySeparators() {
  CountrySeparators separators;
  separators.date = SeparatorOf(nl_langinfo(D_FMT), '/');
  separators.time = SeparatorOf(nl_langinfo(T_FMT), ':');
  return separators;
}

std::string FormatDateTime(const std::tm& when, CountrySeparators separators) {
  char buffer[64];
  // tm_year counts from 1900 and tm_mon from 0, so 99 and 0 are written as 1999 and 01.
  std::snprintf(buffer, sizeof buffer, "%04d%c%02d%c%02d  %02d%c%02d%c%02d", when.tm_year + 1900,
                separators.date, when.tm_mon + 1, separators.date, when.tm_mday, when.tm_hour,
                separators.time, when.tm_min, separators.time, when.tm_sec);
  return buffer;
}

std::string LocalDateTime() {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  return FormatDateTime(local, CurrentCountrySeparators());
}

}  // namespace dos
