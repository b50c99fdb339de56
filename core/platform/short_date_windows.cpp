/*
 * Copies the date into a SYSTEMTIME and has Windows format it for the user's locale, giving an
 * empty string on failure.
 */
#include <windows.h>

#include "core/platform/short_date.h"

namespace tallorex::platform {

std::string SystemShortDate(const std::tm& date) {
  SYSTEMTIME day{};
  day.wYear = static_cast<WORD>(date.tm_year + 1900);
  day.wMonth = static_cast<WORD>(date.tm_mon + 1);
  day.wDay = static_cast<WORD>(date.tm_mday);
  day.wDayOfWeek = static_cast<WORD>(date.tm_wday);
  day.wHour = static_cast<WORD>(date.tm_hour);
  char text[51];
  const int length =
      ::GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &day, nullptr, text, sizeof text);
  // The length counts the closing null: 11 yields ten characters.
  return length > 1 ? std::string(text, static_cast<std::size_t>(length - 1)) : std::string();
}

}  // namespace tallorex::platform
