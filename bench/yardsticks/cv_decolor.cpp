// Yardstick: OpenCV's contrast-preserving decolorization (cv::decolor, Lu, Xu and Jia 2012)
// run file to file the way build/decolorize is, so that the two can be timed alike.
//
//   cv_decolor INPUT OUTPUT.png [THREADS]     or     cv_decolor --version
#include <cstdlib>
#include <iostream>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/photo.hpp>

#include "sync_file.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--version") {
    // The library actually loaded, which is what was timed, not the headers built against.
    std::cout << cv::getVersionString() << "\n";
    return 0;
  }
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: cv_decolor INPUT OUTPUT.png [THREADS]\n";
    return 2;
  }
  if (argc == 4) cv::setNumThreads(std::atoi(argv[3]));

  const cv::Mat colour = cv::imread(argv[1], cv::IMREAD_COLOR);
  if (colour.empty()) {
    std::cerr << "cv_decolor: cannot read '" << argv[1] << "'\n";
    return 1;
  }
  cv::Mat grey, boost;
  cv::decolor(colour, grey, boost);
  if (!cv::imwrite(argv[2], grey) || !SyncFile(argv[2])) {
    std::cerr << "cv_decolor: cannot write '" << argv[2] << "'\n";
    return 1;
  }
  return 0;
}
