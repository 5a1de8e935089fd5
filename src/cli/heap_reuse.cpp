// Freed memory kept for reuse, through glibc's allocator settings.
#include "cli/heap_reuse.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace decolorize {

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  // glibc serves each buffer above its mapping threshold (at most 32 MiB) from a mapping of
  // its own, which is unmapped when freed, so every image-sized buffer would be fresh memory.
  // With no such mappings all buffers come from the heap, and with trimming off the freed
  // ones stay there for the next. One arena for all threads: the arena of a worker thread
  // holds at most 64 MiB and maps anything larger on its own (one of the segmenter's planes
  // is made on a worker), and a buffer freed in one arena is no use to the next buffer of
  // another. The conversion allocates few, large buffers, so the shared lock costs nothing.
  // Where the heap cannot grow, glibc still maps memory for it. Advice only: a setting that
  // is refused leaves the default behaviour.
  (void)mallopt(M_MMAP_MAX, 0);
  (void)mallopt(M_TRIM_THRESHOLD, -1);
  (void)mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace decolorize
