// Converts a binary PPM (P6) colour image into a binary PGM (P5) grey image with nothing but
// <decolorize/decolorize.h>: the pixels are handed over as a borrowed view.
//
//   grey_from_ppm INPUT.ppm OUTPUT.pgm
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <decolorize/decolorize.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: grey_from_ppm INPUT.ppm OUTPUT.pgm\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  in.get();  // the single white-space byte before the pixels
  if (!in || magic != "P6" || maximum != 255) {
    std::cerr << "grey_from_ppm: '" << argv[1] << "' is not an 8-bit binary PPM\n";
    return 1;
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  if (!in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()))) {
    std::cerr << "grey_from_ppm: '" << argv[1] << "' is truncated\n";
    return 1;
  }

  decolorize::ImageView view;
  view.data = rgb.data();
  view.width = width;
  view.height = height;
  view.rowStride = static_cast<size_t>(width) * 3;
  view.channels = 3;
  view.order = decolorize::ChannelOrder::kRgb;  // PPM holds red, green, blue
  decolorize::Report report;
  decolorize::GrayImage grey;
  try {
    grey = decolorize::Decolorize(view, decolorize::Options(), &report);
  } catch (const std::exception& error) {
    std::cerr << "grey_from_ppm: " << error.what() << "\n";
    return 1;
  }

  std::ofstream out(argv[2], std::ios::binary);
  out << "P5\n" << grey.width << " " << grey.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(grey.pixels.data()), static_cast<std::streamsize>(grey.pixels.size()));
  if (!out.flush()) {
    std::cerr << "grey_from_ppm: cannot write '" << argv[2] << "'\n";
    return 1;
  }
  std::cout << report.superpixelCount << " superpixels, weights " << report.chromaWeightA << " and "
            << report.chromaWeightB << " (decolorize " << decolorize::Version() << ")\n";
  return 0;
}
