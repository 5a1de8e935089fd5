// How the command line asks the C library to keep freed memory for reuse.
#pragma once

#include <cstddef>

namespace decolorize {

// Makes the process keep the memory of freed large buffers and hand it out again, instead of
// returning it to the system and asking for fresh pages for the next buffer. A conversion
// frees and allocates several image-sized buffers one after the other (the segmenter's planes,
// then the weight table and the chroma sums), and every fresh page is cleared by the kernel
// first (on a virtual machine, the host may have to back each page as well): on a
// 12-megapixel photo that clearing was a sixth of the run. Only where the memory
// comes from changes, never a value. The resident peak stays that of the largest moment of a
// conversion. Does nothing on C libraries without the settings.
void KeepFreedMemoryForReuse();

// Gives the next `bytes` of the heap large pages before anything is placed there: a block of
// that size is allocated at the heap's end, advised and freed again untouched, so that it
// costs address space only. The buffers the tool cannot advise itself (the decoder's image
// above all) then land in large pages too, and take a few thousand fewer page faults. Does
// nothing while kAdviseLargePagesAhead is off (it follows the library's own choice,
// schedule::kAdviseLargePages, which says why), when freed memory is not kept for reuse, when
// the heap already had as many bytes advised, or when the process has an address-space or
// data-size limit (the free block would count against it). Safe to call from several threads.
constexpr bool kAdviseLargePagesAhead = true;
void AdviseLargePagesAhead(size_t bytes);

}  // namespace decolorize
