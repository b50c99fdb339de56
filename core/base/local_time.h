// The local time of an instant, safe from several threads: the C library's zone (TZ where set;
// without it the system's zone, /etc/localtime here and the zone of the Windows settings there).
#pragma once

#include <ctime>

namespace tallorex {

inline bool LocalTimeOf(std::time_t instant, std::tm& out) {
#ifdef _WIN32
  return ::localtime_s(&out, &instant) == 0;
#else
  return ::localtime_r(&instant, &out) != nullptr;
#endif
}

}  // namespace tallorex
