// A date in the system's short date format, at most 50 characters: "%x" under the user's
// LC_TIME here (an unknown locale falls back to "C"), the short date of the user's regional
// settings on Windows. The process locale is left alone.
#pragma once

#include <ctime>
#include <string>

namespace tallorex::platform {

std::string SystemShortDate(const std::tm& date);

}  // namespace tallorex::platform
