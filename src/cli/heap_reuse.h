// How the command line asks the C library to keep freed memory for reuse.
#pragma once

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

}  // namespace decolorize
