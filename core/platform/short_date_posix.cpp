#include <locale.h>
#include <time.h>

#include "core/platform/short_date.h"

namespace tallorex::platform {

std::string SystemShortDate(const std::tm& date) {
  // A locale object of its own, so the process locale (and other threads) stay untouched.
  locale_t locale = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr))
    locale = ::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return std::string();
  char text[51];
  std::size_t length = ::strftime_l(text, sizeof text, "%x", &date, locale);
  ::freelocale(locale);
  return std::string(text, length);
}

}  // namespace tallorex::platform
