// The plane mask on arbitrary value-1655 bytes and geometry: the first 24 bytes choose the
// set-up and band geometry, the rest are the tuples (i32 each, as the value stores them); then
// every plane line is loaded with CopyLine and the band masked with Apply. Nothing may fault.
#include <cstdint>
#include <cstring>
#include <vector>

#include "PlaneMask.h"

namespace {

int32_t Take(const uint8_t* data, size_t at, int32_t lo, int32_t hi) {
  int32_t v;
  std::memcpy(&v, data + at, 4);
  const int64_t span = static_cast<int64_t>(hi) - lo + 1;
  return static_cast<int32_t>(lo + ((static_cast<int64_t>(v) % span) + span) % span);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 24) return 0;
  const int32_t bits = Take(data, 0, -1, 9);
  const int32_t width = Take(data, 4, -4, 600);
  const int32_t outRes = Take(data, 8, -1, 2880);
  const int32_t inRes = Take(data, 12, -1, 1440);
  const int32_t clipLeft = Take(data, 16, -50, 700);
  const int32_t xOffset = Take(data, 20, -300, 300);
  std::vector<int32_t> tuples((size - 24) / 4);
  if (!tuples.empty()) std::memcpy(tuples.data(), data + 24, tuples.size() * 4);
  static IMAGE_INFO image{};
  const std::vector<halftone::Code18Image> images = {{0, &image}, {1, &image}, {2, &image}};

  halftone::PlaneMask mask;
  if (mask.Setup(tuples.data(), static_cast<int32_t>(tuples.size() / 4), images, 0, bits, width, 2, outRes, inRes) !=
      TROV_OK)
    return 0;
  std::vector<uint8_t> row(static_cast<size_t>(width > 0 ? width : 1), 0x5A);
  for (int32_t plane = 0; plane < 4; ++plane)
    for (int32_t line = 0; line < 3; ++line)
      mask.CopyLine(plane, row.data(), clipLeft, clipLeft + width, width, line, xOffset);
  // A band of two lines of four inks, each line as wide as the mask's bytes need.
  const int32_t rowBytes = mask.Width() + 1;
  std::vector<uint8_t> band(static_cast<size_t>(4) * 2 * rowBytes, 0xFF);
  HTIF_DO_OUTPUT out{};
  out.outputData = band.data();
  out.outputLineNum = 2;
  out.inkNum = 4;
  out.outputLineSize = rowBytes * 4;
  out.inkOffset = 2 * rowBytes;
  for (int32_t m = 0; m < 4; ++m) out.inkCode[m] = tuples.empty() ? m : tuples[(2 + 4 * m) % tuples.size()];
  mask.Apply(&out);
  return 0;
}
