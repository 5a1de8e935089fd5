// Writes the deterministic photo-like test image of the tests and benchmarks as a JPEG of
// quality 95, the kind of file a camera gives, for scripts/bench to time whole runs on.
//
//   make_photo WIDTH HEIGHT OUTPUT.jpg
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "tests/test_images.h"

namespace {

// A whole positive number, or 0 for anything else.
int Dimension(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value <= 0 || value > 65500) return 0;
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_photo WIDTH HEIGHT OUTPUT.jpg\n";
    return 2;
  }
  const int width = Dimension(argv[1]);
  const int height = Dimension(argv[2]);
  if (width == 0 || height == 0) {
    std::cerr << "make_photo: '" << argv[1] << "' x '" << argv[2] << "' is not an image size\n";
    return 2;
  }
  const cv::Mat photo = decolorize::PhotoLikeImage(width, height);
  const std::vector<int> quality = {cv::IMWRITE_JPEG_QUALITY, 95};
  if (!cv::imwrite(argv[3], photo, quality)) {
    std::cerr << "make_photo: cannot write '" << argv[3] << "'\n";
    return 1;
  }
  return 0;
}
