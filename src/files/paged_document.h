// Inputs and results of several pages: a document's pages are read and written one at a time,
// so that only one page's pixels are held at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/image.h"

namespace decolorize {

// The size of a page: in pixels as it will be read, and in points (1/72 inch) as printed.
struct PageSize {
  int width = 0;
  int height = 0;
  double widthPoints = 0.0;
  double heightPoints = 0.0;
  // The resolution the pixels have on the printed page, in dots per inch (0: not stated).
  double dotsPerInchX = 0.0;
  double dotsPerInchY = 0.0;
};

// The pages of an input, counted from 0 here (users count from 1).
class PagedDocument {
 public:
  virtual ~PagedDocument() = default;
  virtual int PageCount() const = 0;
  // Known before the page is read, so that memory can be checked first.
  virtual PageSize SizeOf(int page) = 0;
  // The page as three 8-bit channels, blue-green-red. Throws IoError naming the file and the
  // page.
  virtual Image Read(int page) = 0;
};

// A result of several pages, built one page at a time: Add each grey page (one 8-bit channel)
// in order, then Finish gives the file's bytes.
class PagedResult {
 public:
  virtual ~PagedResult() = default;
  virtual void Add(const Image& grey, const PageSize& size) = 0;
  virtual std::vector<unsigned char> Finish() = 0;
};

}  // namespace decolorize
