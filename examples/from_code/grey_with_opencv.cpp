// Converts any image OpenCV can read into a grey image file with <decolorize/opencv.h>, the
// way cv::decolor is called: a source in, its grey out.
//
//   grey_with_opencv INPUT OUTPUT
#include <iostream>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <decolorize/opencv.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: grey_with_opencv INPUT OUTPUT\n";
    return 2;
  }
  const cv::Mat colour = cv::imread(argv[1], cv::IMREAD_COLOR);
  if (colour.empty()) {
    std::cerr << "grey_with_opencv: cannot read '" << argv[1] << "'\n";
    return 1;
  }
  cv::Mat grey;
  decolorize::Options options;
  options.threads = 2;
  decolorize::Decolorize(colour, grey, options);
  if (!cv::imwrite(argv[2], grey)) {
    std::cerr << "grey_with_opencv: cannot write '" << argv[2] << "'\n";
    return 1;
  }
  return 0;
}
