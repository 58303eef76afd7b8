#pragma once
// An 8-bit, pixel-interleaved page image of the geometric edge processing: pixel (x, y),
// channel c is byte x * channels + c of row y. A row may be longer than width * channels and
// there may be more rows than height (the padded working image of the filter). All rows have the
// same allocated length and live in one block.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pipeline {

class EdgeImage {
public:
  // allocWidth and allocRows of 0 take width and height. Rows are zero. 0, or 1 when memory runs
  // out (or the sizes are negative or do not fit); the image is empty after a failure.
  int32_t Allocate(int32_t resX, int32_t resY, int32_t width, int32_t height, int32_t channels, const int32_t *codes,
                   int32_t allocWidth = 0, int32_t allocRows = 0);
  void Release();

  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;
  int32_t resX = 0;
  int32_t resY = 0;
  std::vector<int32_t> codes;

  uint8_t *Row(int32_t y) { return data_.get() + static_cast<size_t>(y) * static_cast<size_t>(rowBytes_); }
  const uint8_t *Row(int32_t y) const { return data_.get() + static_cast<size_t>(y) * static_cast<size_t>(rowBytes_); }
  int64_t RowBytes() const { return rowBytes_; }
  int32_t RowCount() const { return rowCount_; }
  bool Empty() const { return data_ == nullptr; }

private:
  std::unique_ptr<uint8_t[]> data_;
  int64_t rowBytes_ = 0;
  int32_t rowCount_ = 0;
};

// Writes "<path>.txt" (the header) and "<path>.raw" (every allocated row, full length), each
// opened without following a link; a file that cannot be opened is skipped.
void DumpEdgeImage(const EdgeImage &image, const std::string &path);

} // namespace pipeline
