// Inside the data store: the calls on file descriptors and the whole-file operations that each
// system does its own way (guarded_file_posix.cpp, guarded_file_windows.cpp) under the common
// guarded file code. Not for use outside core/datastore.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tallorex {

// How many names a crash-safe replacement tries for its temporary file.
constexpr int kTemporaryNameAttempts = 100;
// The name attempt `attempt` tries beside `target` (the test seam's, else a random one).
std::string TemporaryFileName(const std::string& target, int attempt);

// What MakeDirectoryTree answers before it creates anything: 0 for a directory that exists, 255
// for a last component with an extension, -1 to go on.
int SettledDirectoryTree(const std::string& path);

// Writes the file's data through to the disk; false with errno set.
bool SyncDescriptor(int fd);
// Reads up to `size` bytes: their number, 0 at the end, -1 with errno set.
std::int64_t ReadDescriptor(int fd, void* data, std::size_t size);
void CloseDescriptor(int fd);
std::uint64_t ProcessId();

}  // namespace tallorex
