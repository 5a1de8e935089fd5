// Yardstick: the file handling of a conversion and nothing else. The image is read as colour
// and one channel of it (green) is written, a grey image of the same size, so that the time
// left over in decolorize's run is the conversion itself.
//
//   decode_encode INPUT OUTPUT.png [THREADS]
#include <cstdlib>
#include <iostream>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "sync_file.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: decode_encode INPUT OUTPUT.png [THREADS]\n";
    return 2;
  }
  if (argc == 4) cv::setNumThreads(std::atoi(argv[3]));

  const cv::Mat colour = cv::imread(argv[1], cv::IMREAD_COLOR);
  if (colour.empty()) {
    std::cerr << "decode_encode: cannot read '" << argv[1] << "'\n";
    return 1;
  }
  cv::Mat green;
  cv::extractChannel(colour, green, 1);
  if (!cv::imwrite(argv[2], green) || !SyncFile(argv[2])) {
    std::cerr << "decode_encode: cannot write '" << argv[2] << "'\n";
    return 1;
  }
  return 0;
}
