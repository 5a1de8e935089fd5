// Some decoders (libpng among them) print their complaints straight to standard error. While
// a file is decoded, standard error is sent to a scratch file, so that what they say becomes
// part of the one message about the file instead of a second, stray line.
#pragma once

#include <cstdio>
#include <string>

namespace decolorize {

class DecoderMessages {
 public:
  DecoderMessages();
  ~DecoderMessages();
  DecoderMessages(const DecoderMessages&) = delete;
  DecoderMessages& operator=(const DecoderMessages&) = delete;

  // Everything printed since construction, on one line; standard error is restored.
  std::string Collect();

 private:
  void Restore();

  std::FILE* scratch_ = nullptr;
  int saved_ = -1;
};

}  // namespace decolorize
