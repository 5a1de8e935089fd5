// Flushes a written file to the disk. decolorize syncs its result before renaming it into
// place, so the yardsticks sync theirs too: otherwise the ratios would count that wait
// against decolorize alone.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

inline bool SyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  return ::close(fd) == 0 && synced;
}
