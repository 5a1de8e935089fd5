// Capture of standard error by redirecting its file descriptor to a scratch file.
#include "cli/decoder_messages.h"

#include <unistd.h>

namespace decolorize {

DecoderMessages::DecoderMessages() {
  std::fflush(stderr);
  scratch_ = std::tmpfile();
  if (scratch_ != nullptr) {
    saved_ = ::dup(STDERR_FILENO);
    if (saved_ < 0 || ::dup2(::fileno(scratch_), STDERR_FILENO) < 0) Restore();
  }
}

DecoderMessages::~DecoderMessages() {
  Restore();
  if (scratch_ != nullptr) std::fclose(scratch_);
}

std::string DecoderMessages::Collect() {
  Restore();
  std::string text;
  if (scratch_ != nullptr) {
    std::rewind(scratch_);
    int ch;
    while ((ch = std::fgetc(scratch_)) != EOF) text += ch == '\n' ? ' ' : static_cast<char>(ch);
    std::fclose(scratch_);
    scratch_ = nullptr;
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
