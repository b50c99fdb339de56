// Heap settings for a process that computes reports.
#pragma once

namespace tallorex::platform {

// A report holds whole-file images of a megabyte or so (the logger database's data files) on
// several threads, and each row allocates and frees buffers of the same sizes again. These
// settings take the large images from the heap rather than from a mapping of their own each, and
// let the heap keep what it has grown to instead of handing its top back after a row and
// faulting it in anew for the next one. Call once, first thing in main.
void TuneHeapForReports();

}  // namespace tallorex::platform
