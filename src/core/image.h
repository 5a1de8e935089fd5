// The image the stages pass to each other: 8-bit samples, 1 or 3 interleaved channels (three
// hold blue, green and red, in that order, or the Lab8 bytes), rows reached through the row
// stride. The image-file layer and the faces hold other samples in it as well (16-bit and
// 32-bit floating-point ones, up to 4 channels), which no stage takes. An image either owns its pixels, packed row after row, or borrows a caller's (which
// may have gaps between rows and are never written through it). Copies share the pixels, so an
// image is handed from step to step without copying them; the last copy to go frees them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/large_pages.h"

namespace decolorize {

// What one sample of an image is.
enum class SampleType : uint8_t { kUint8, kUint16, kFloat32 };

constexpr size_t SampleBytes(SampleType samples) {
  return samples == SampleType::kUint8 ? 1 : samples == SampleType::kUint16 ? 2 : 4;
}

// The three bytes of one pixel of a three-channel image.
using Pixel3 = std::array<uint8_t, 3>;
static_assert(sizeof(Pixel3) == 3, "a pixel of three channels is three bytes");

class Image {
 public:
  Image() = default;

  // An owned, packed image of rows × cols pixels of `channels` samples whose pixels are left
  // uninitialised (every caller writes them all). An image of a large page or more asks for
  // large pages. Throws std::bad_alloc when memory runs out.
  Image(int32_t rows, int32_t cols, int32_t channels, SampleType samples = SampleType::kUint8)
      : rows(rows), cols(cols), channels_(channels), samples_(samples) {
    step = static_cast<size_t>(cols) * pixelBytes();
    const size_t bytes = step * static_cast<size_t>(rows);
    if (bytes == 0) {
      *this = Image();
      return;
    }
    auto storage = std::make_shared<large_pages::ScratchArray<uint8_t>>(bytes);
    data = storage->data();
    owner_ = std::move(storage);
  }

  // A borrowed view of a caller's pixels, which stay theirs and must outlive every copy.
  static Image Borrowed(const uint8_t* pixels, int32_t rows, int32_t cols, int32_t channels, size_t rowStride,
                        SampleType samples = SampleType::kUint8) {
    Image image;
    image.rows = rows;
    image.cols = cols;
    image.channels_ = channels;
    image.samples_ = samples;
    image.step = rowStride;
    image.data = const_cast<uint8_t*>(pixels);
    return image;
  }

  int32_t channels() const { return channels_; }
  SampleType samples() const { return samples_; }
  size_t pixelBytes() const { return static_cast<size_t>(channels_) * SampleBytes(samples_); }
  size_t total() const { return static_cast<size_t>(rows) * static_cast<size_t>(cols); }
  bool empty() const { return data == nullptr; }
  // Whether the rows follow each other without gaps, so that pixel i is at data + i × pixelBytes().
  bool isContinuous() const { return rows == 1 || step == static_cast<size_t>(cols) * pixelBytes(); }

  template <typename T = uint8_t>
  T* ptr(int32_t r) {
    return reinterpret_cast<T*>(data + static_cast<size_t>(r) * step);
  }
  template <typename T = uint8_t>
  const T* ptr(int32_t r) const {
    return reinterpret_cast<const T*>(data + static_cast<size_t>(r) * step);
  }
  template <typename T>
  T& at(int32_t r, int32_t c) {
    return ptr<T>(r)[c];
  }
  template <typename T>
  const T& at(int32_t r, int32_t c) const {
    return ptr<T>(r)[c];
  }

  // Lets go of the pixels (freed when this was the last copy that owned them).
  void release() { *this = Image(); }

  int32_t rows = 0;
  int32_t cols = 0;
  size_t step = 0;  // bytes from one row to the next
  uint8_t* data = nullptr;

 private:
  int32_t channels_ = 0;
  SampleType samples_ = SampleType::kUint8;
  std::shared_ptr<const void> owner_;
};

}  // namespace decolorize
