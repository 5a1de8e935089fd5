// decolorize: a colour image to a grey image in which regions that differ only in hue or
// saturation stay distinguishable.
//
//   decolorize::ImageView view{pixels, width, height, rowStride, 3, decolorize::ChannelOrder::kRgb};
//   decolorize::GrayImage grey = decolorize::Decolorize(view);
//
// The result is defined to the byte: the same pixels and options give the same grey on every
// run, at every thread count. A call reads the pixels it is given and nothing else; it writes
// nothing to the standard streams, reads no environment variable and changes no process
// state, so conversions may run at the same time on different threads. Its only word on the
// way is the progress callback, if one is given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "decolorize/export.h"
#include "decolorize/version.h"

namespace decolorize {

// Order of the colour channels of a pixel: OpenCV holds blue-green-red, most other libraries
// (numpy images from Pillow or scikit-image among them) red-green-blue.
enum class ChannelOrder { kBgr, kRgb };

// A borrowed view of interleaved 8-bit pixels; the caller keeps them alive and unchanged for
// the length of the call. Channel k of the pixel at row r, column c is the byte at
// data[r × rowStride + c × channels + k].
//   channels 3: colour in the given order;
//   channels 4: colour in the given order followed by alpha, which is ignored;
//   channels 1: grey, taken as the colour of equal red, green and blue.
struct ImageView {
  const uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  size_t rowStride = 0;  // bytes from one row to the next, at least width × channels
  int32_t channels = 3;
  ChannelOrder order = ChannelOrder::kBgr;
};

// Told where a conversion has got to: the name of the step that starts now ("superpixels",
// "lightness", "colour contrast", "chroma maps", "weight search", "composition") and the
// share of the work done before it, from 0 at the first step to 1 with the step "done" once
// the grey is ready. The fractions grow with each call. It is called on the thread that
// called Decolorize, between steps and never during one, so it needs no locking of its own
// against the conversion; an exception it throws leaves Decolorize as it is.
using ProgressCallback = std::function<void(const char* step, double fraction)>;

struct Options {
  // Threads for the conversion; 0 means one per hardware thread. The result does not depend
  // on it.
  int threads = 0;
  // Whether the composed grey is stretched linearly to the full range 0..255 (the smallest
  // value becomes 0, the largest 255, a flat image all 0). Without it, a flat page keeps its
  // tone.
  bool stretch = true;
  // Called at each step of the conversion when set; see ProgressCallback.
  ProgressCallback progress;
  // Called once when set, on the thread that called Decolorize, as soon as the conversion has
  // read the view's pixels for the last time (before the larger half of its work): a caller
  // that has no further use for them may free them there, which takes their size off the
  // conversion's peak memory. The pixels must stay as they are until then. An exception it
  // throws leaves Decolorize as it is.
  std::function<void()> sourceRead;
};

// Rows and columns of the error table: the candidate chroma weights -15, -10, ..., 15.
constexpr int kErrorTableSize = 7;

// What a conversion found on its way.
struct Report {
  int32_t superpixelCount = 0;
  // The chosen weights of the two chroma maps (of the a and of the b channel).
  int32_t chromaWeightA = 0;
  int32_t chromaWeightB = 0;
  // errorTable[(wA + 15) / 5][(wB + 15) / 5]: the least-squares contrast error of the pair
  // (wA, wB). Not a number for a pair that leaves no grey contrast, and for every pair when
  // the image has no colour contrast to preserve (then both weights are 0).
  std::array<std::array<double, kErrorTableSize>, kErrorTableSize> errorTable{};
};

// An owned single-channel 8-bit image, rows packed: pixel (r, c) is pixels[r × width + c].
struct GrayImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

// The grey image of the view, of the same width and height.
// Throws std::invalid_argument naming the argument and its value when the view is empty,
// has null data, a channel count other than 1, 3 or 4, a row stride smaller than a row, or a
// size whose pixel count does not fit in 31 bits, or when options.threads is negative.
// Throws std::bad_alloc when memory runs out. If report is not null it receives what the
// conversion found.
DECOLORIZE_API GrayImage Decolorize(const ImageView& image, const Options& options = Options(),
                                    Report* report = nullptr);

}  // namespace decolorize
