// Heap settings for a process that computes reports.
#pragma once

#include <cstddef>
#include <vector>

namespace tallorex::platform {

// A report holds whole-file images of a megabyte or so (the logger database's data files) on
// several threads, and each row allocates and frees buffers of the same sizes again. These
// settings take the large images from the heap rather than from a mapping of their own each, and
// let the heap keep what it has grown to instead of handing its top back after a row and
// faulting it in anew for the next one. On Linux the heap also grows at once by room that the
// system is asked to back with huge pages, where it gives them on request: the images and the
// tables of a report then take 2 MiB a page fault, and the process's end frees a few hundred
// pages rather than tens of thousands. Unwritten room costs no memory. Call once, first thing
// in main.
void TuneHeapForReports();

// Asks the system to give `bytes` of fresh memory at `data` its pages now, in one call, rather
// than one page fault at a time as a read fills them: a megabyte of file image faults in 256
// pages otherwise. Only a hint: nothing happens where the system cannot do it, nor for less
// than 256 KiB, where the call would cost about what the faults it spares do.
void PrepareForFilling(void* data, std::size_t bytes);

// A vector of `count` value-initialised elements whose memory, when it is large, got its pages
// in one call before the elements were written: for the per-site tables of a report (rows of
// figures, grid cells) at utility scale.
template <typename T>
std::vector<T> PreparedVector(std::size_t count) {
  std::vector<T> made;
  made.reserve(count);
  PrepareForFilling(made.data(), count * sizeof(T));
  made.resize(count);
  return made;
}

}  // namespace tallorex::platform
