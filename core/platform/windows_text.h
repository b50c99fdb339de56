// Inside the Windows backend: paths cross the system boundary as UTF-16, converted from and to
// the 8-bit texts of the suite (the program's ANSI code page, as its command line arrives),
// and the system's error numbers become the suite's failure causes.
#pragma once


#include <cstdint>
#include <string>

namespace tallorex::platform::windows {

std::wstring Wide(const std::string& text);
std::string Narrow(const wchar_t* text, std::size_t length);
inline std::string Narrow(const std::wstring& text) { return Narrow(text.data(), text.size()); }

// A GetLastError value as a failure cause, as CauseFromErrno makes one of errno: file not found
// (2), path not found (3), too many open files (4), access denied (5), sharing violation (32),
// lock violation (33), disk full (39, 112).
int CauseFromError(unsigned long error);

// FILETIME ticks (100 ns since 1601) as seconds since 1970.
std::int64_t SecondsFromFileTime(std::uint64_t ticks);

}  // namespace tallorex::platform::windows

