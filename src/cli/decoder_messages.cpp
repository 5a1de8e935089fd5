// Capture of standard error by pointing its file descriptor at a memory file.
#include "cli/decoder_messages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace decolorize {

DecoderMessages::DecoderMessages() {
  std::fflush(stderr);
  scratch_ = ::memfd_create("decolorize-decoder-messages", MFD_CLOEXEC);
  readable_ = scratch_ >= 0;
  if (scratch_ < 0) scratch_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (scratch_ < 0) return;  // nothing to send them to: they stay where they were
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved_ < 0 || ::dup2(scratch_, STDERR_FILENO) < 0) Restore();
}

DecoderMessages::~DecoderMessages() {
  Restore();
  if (scratch_ >= 0) ::close(scratch_);
}

std::string DecoderMessages::Collect() {
  Restore();
  std::string text;
  if (readable_ && ::lseek(scratch_, 0, SEEK_SET) == 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(scratch_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      for (ssize_t i = 0; i < got; ++i) text += buffer[i] == '\n' ? ' ' : buffer[i];
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void DecoderMessages::Restore() {
  if (saved_ >= 0) {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
}

}  // namespace decolorize
