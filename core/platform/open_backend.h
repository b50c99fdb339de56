// Inside the file system layer: the calls each system's backend gives the common course of an
// open (file_system_posix.cpp, file_system_windows.cpp). Not for use outside core/platform.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tallorex::platform::open_backend {

// Opens the path as it is spelled with the open flags: a C runtime descriptor, or -1 with the
// cause set.
int Open(const std::string& path, unsigned flags, int& cause);
// Opens `name`, an entry of the directory open as descriptor `directory`, with the open flags
// (where a system keeps directories open; elsewhere it fails with a generic cause).
int OpenIn(int directory, const std::string& name, unsigned flags, int& cause);
// Completes an open: refuses a directory, takes the sharing mode where the open itself has not,
// and gives the file's size. Without `sizeWanted` a backend may leave the size unasked (-1), and
// with it the check for a directory, for a caller whose read fails on one. False with the cause
// set; the caller closes the descriptor.
bool Finish(int fd, unsigned flags, bool sizeWanted, int& cause, std::int64_t& size);
void Close(int fd);
// A stream over the descriptor, which it then owns; nullptr with the cause set.
std::FILE* StreamOf(int fd, const char* mode, int& cause);

}  // namespace tallorex::platform::open_backend
