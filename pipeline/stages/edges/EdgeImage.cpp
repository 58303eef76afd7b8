/*
 * Allocates, frees and dumps a zero-filled pixel buffer with interleaved channel bytes per row.
 * Allocate first releases what the image held and fills in the size fields as its last step, so a
 * failed call leaves an image of size zero. DumpEdgeImage writes a text description and, if there
 * are pixels, the raw rows beside it.
 */
#include "EdgeImage.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/FileSystem.h"

namespace pipeline {

namespace {
// Keeps one image well inside what a size_t row offset and the band records' int32 widths hold.
constexpr int64_t kMaxImageBytes = int64_t{1} << 40;
} // namespace

int32_t EdgeImage::Allocate(int32_t rx, int32_t ry, int32_t w, int32_t h, int32_t ch, const int32_t *cds,
                            int32_t allocWidth, int32_t allocRows) {
  Release();
  if (w < 0 || h < 0 || ch < 0 || allocWidth < 0 || allocRows < 0)
    return 1;
  // An allocation size of 0 means the image's own size; a width of 100 with allocWidth 102 and 5
  // channels gives rows of 510 bytes.
  const int64_t cols = allocWidth != 0 ? allocWidth : w;
  const int64_t rows = allocRows != 0 ? allocRows : h;
  const int64_t rowBytes = cols * ch;
  // Dividing the limit avoids an overflow in the product, and the test for 0 avoids dividing by
  // zero.
  if (rowBytes > INT32_MAX || (rowBytes != 0 && rows > kMaxImageBytes / rowBytes))
    return 1;
  const int64_t total = rowBytes * rows;
  try {
    codes.assign(static_cast<size_t>(ch), 0);
  } catch (const std::bad_alloc &) {
    return 1;
  }
  if (cds != nullptr && ch > 0)
    std::memcpy(codes.data(), cds, static_cast<size_t>(ch) * sizeof(int32_t));
  // One byte at least, so that an allocated image of no pixels is not taken for an empty one.
  data_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(total > 0 ? total : 1)]());
  if (data_ == nullptr) {
    codes.clear();
    return 1;
  }
  resX = rx;
  resY = ry;
  width = w;
  height = h;
  channels = ch;
  rowBytes_ = rowBytes;
  rowCount_ = static_cast<int32_t>(rows);
  return 0;
}

void EdgeImage::Release() {
  data_.reset();
  codes.clear();
  codes.shrink_to_fit();
  width = height = channels = resX = resY = 0;
  rowBytes_ = 0;
  rowCount_ = 0;
}

void DumpEdgeImage(const EdgeImage &image, const std::string &path) {
  if (std::FILE *text = platform::OpenStreamNoFollow(path + ".txt", "wb")) {
    std::fprintf(text, "[info]\n\n");
    std::fprintf(text, "width     = %d\n", image.width);
    std::fprintf(text, "height    = %d\n", image.height);
    std::fprintf(text, "color num = %d\n", image.channels);
    std::fprintf(text, "res x     = %d\n", image.resX);
    std::fprintf(text, "res y     = %d\n", image.resY);
    std::fclose(text);
  }
  if (image.Empty())
    return;
  if (std::FILE *raw = platform::OpenStreamNoFollow(path + ".raw", "wb")) {
    // Whole allocated rows are written, padding columns included, and the first short write ends
    // the dump.
    for (int32_t y = 0; y < image.RowCount(); ++y)
      if (std::fwrite(image.Row(y), 1, static_cast<size_t>(image.RowBytes()), raw) !=
          static_cast<size_t>(image.RowBytes()))
        break;
    std::fclose(raw);
  }
}

} // namespace pipeline
