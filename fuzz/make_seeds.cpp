// Writes the fuzzer's seed corpus: tiny images in each common format, valid and broken, all
// drawn here. Run it again only to change the corpus:
//   build-fuzz/fuzz/make_fuzz_seeds fuzz/corpus
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

// Hue and saturation change across the image; a block in its middle differs only in hue.
cv::Mat Colourful(int width, int height, int depth = CV_8U, int channels = 3) {
  cv::Mat image(height, width, CV_8UC3);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const bool inner = r > height / 4 && r < 3 * height / 4 && c > width / 4 && c < 3 * width / 4;
      image.at<cv::Vec3b>(r, c) = inner ? cv::Vec3b(40, 160, 40) : cv::Vec3b(static_cast<uint8_t>(c * 255 / width), 90,
                                                                          static_cast<uint8_t>(r * 255 / height));
    }
  }
  if (channels == 1) cv::extractChannel(image, image, 1);
  if (channels == 4) cv::merge(std::vector<cv::Mat>{image, cv::Mat(height, width, CV_8UC1, cv::Scalar(200))}, image);
  if (depth == CV_16U) image.convertTo(image, CV_16U, 257.0);
  return image;
}

std::vector<unsigned char> Encode(const std::string& extension, const cv::Mat& image) {
  std::vector<unsigned char> bytes;
  cv::imencode(extension, image, bytes);
  return bytes;
}

void Write(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> Truncated(std::vector<unsigned char> bytes) {
  bytes.resize(bytes.size() / 2);
  return bytes;
}

// A few bytes past the header changed, as a bad copy would.
std::vector<unsigned char> Damaged(std::vector<unsigned char> bytes) {
  for (size_t i = bytes.size() / 3; i < bytes.size(); i += bytes.size() / 7 + 1) bytes[i] ^= 0x5A;
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  const cv::Mat small = Colourful(16, 12);
  for (const char* extension : {".png", ".jpg", ".bmp", ".tiff"}) {
    const std::vector<unsigned char> bytes = Encode(extension, small);
    const std::string name = std::string(extension + 1);
    Write(folder + "/colour." + name, bytes);
    Write(folder + "/truncated." + name, Truncated(bytes));
    Write(folder + "/damaged." + name, Damaged(bytes));
  }
  Write(folder + "/pixel.png", Encode(".png", Colourful(1, 1)));
  Write(folder + "/row.png", Encode(".png", Colourful(40, 1)));
  Write(folder + "/column.png", Encode(".png", Colourful(1, 40)));
  Write(folder + "/grey.png", Encode(".png", Colourful(9, 7, CV_8U, 1)));
  Write(folder + "/alpha.png", Encode(".png", Colourful(9, 7, CV_8U, 4)));
  Write(folder + "/deep.png", Encode(".png", Colourful(9, 7, CV_16U)));
  Write(folder + "/deep.tiff", Encode(".tiff", Colourful(9, 7, CV_16U, 4)));
  Write(folder + "/progressive.jpg", [] {
    std::vector<unsigned char> bytes;
    cv::imencode(".jpg", Colourful(24, 20), bytes, {cv::IMWRITE_JPEG_PROGRESSIVE, 1, cv::IMWRITE_JPEG_QUALITY, 60});
    return bytes;
  }());
  cv::imwritemulti(folder + "/pages.tiff", std::vector<cv::Mat>{Colourful(8, 8), Colourful(5, 6)});
  // A signature and nothing after it.
  Write(folder + "/signature.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  return 0;
}
