#include "PlaneMask.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace halftone {
namespace {

constexpr int32_t kMaskLines = 2;

// One mask row: bit k of output byte x is set where pixel x * PPB + k carries the rule's bit.
template <int PPB>
void BuildMaskTail(const uint8_t* pixels, int64_t width, uint8_t bit, const uint8_t (&masks)[8], uint8_t* row,
                   int64_t from, int64_t bytes) {
  for (int64_t x = from; x < bytes; ++x) {
    uint8_t b = 0;
    for (int64_t k = 0; k < PPB && x * PPB + k < width; ++k)
      if ((pixels[x * PPB + k] & bit) != 0) b |= masks[k];
    row[x] = b;
  }
}

// Bit 7 of each byte of t set where that byte is non-zero.
template <class T>
T NonZeroBytes(T t) {
  const T low7 = static_cast<T>(~T{0} / 0xFF * 0x7F);
  return (((t & low7) + low7) | t) & ~low7;
}

template <int PPB>
void BuildMaskRowOf(const uint8_t* pixels, int64_t width, uint8_t bit, const uint8_t (&masks)[8], uint8_t* row,
                    int64_t bytes) {
  const int64_t whole = std::min(bytes, width / PPB);
  int64_t x = 0;
  if constexpr (PPB == 8) {
    // Eight pixels per word: the non-zero flags gathered into one byte, pixel 0 in bit 7.
    const uint64_t bits = 0x0101010101010101ull * bit;
    for (; x < whole; ++x) {
      uint64_t w;
      std::memcpy(&w, pixels + x * 8, 8);
      row[x] = static_cast<uint8_t>(((NonZeroBytes(w & bits) >> 7) * 0x8040201008040201ull) >> 56);
    }
  } else if constexpr (PPB == 4) {
    // Four pixels per word: their flags gathered into a nibble, then spread to two bits each.
    static constexpr uint8_t kSpread[16] = {0x00, 0x03, 0x0C, 0x0F, 0x30, 0x33, 0x3C, 0x3F,
                                            0xC0, 0xC3, 0xCC, 0xCF, 0xF0, 0xF3, 0xFC, 0xFF};
    const uint32_t bits = 0x01010101u * bit;
    for (; x < whole; ++x) {
      uint32_t w;
      std::memcpy(&w, pixels + x * 4, 4);
      const uint64_t flags = NonZeroBytes(w & bits) >> 7;
      row[x] = kSpread[((flags * 0x08040201ull) >> 24) & 0xF];
    }
  } else {
    for (; x < whole; ++x) {
      const uint8_t* p = pixels + x * PPB;
      uint8_t b = 0;
      for (int k = 0; k < PPB; ++k) b |= static_cast<uint8_t>(-static_cast<int>((p[k] & bit) != 0)) & masks[k];
      row[x] = b;
    }
  }
  BuildMaskTail<PPB>(pixels, width, bit, masks, row, whole, bytes);
}

void BuildMaskRow(const uint8_t* pixels, int64_t width, int32_t pixelsPerByte, uint8_t bit,
                  const uint8_t (&masks)[8], uint8_t* row, int64_t bytes) {
  switch (pixelsPerByte) {
    case 1: return BuildMaskRowOf<1>(pixels, width, bit, masks, row, bytes);
    case 2: return BuildMaskRowOf<2>(pixels, width, bit, masks, row, bytes);
    case 4: return BuildMaskRowOf<4>(pixels, width, bit, masks, row, bytes);
    case 8: return BuildMaskRowOf<8>(pixels, width, bit, masks, row, bytes);
    default: return BuildMaskRowOf<1>(pixels, width, bit, masks, row, bytes); // 8 / bits for bits 5-7
  }
}

void FillBitMasks(int32_t pixelsPerByte, uint8_t (&masks)[8]) {
  std::memset(masks, 0, sizeof masks);
  if (pixelsPerByte == 1) {
    masks[0] = 0xFF;
  } else if (pixelsPerByte == 8) {
    for (int k = 0; k < 8; ++k) masks[k] = static_cast<uint8_t>(0x80 >> k);
  } else {
    masks[0] = 0xC0, masks[1] = 0x30, masks[2] = 0x0C, masks[3] = 0x03;
  }
}

} // namespace

void MaskRuleGroup::AppendRule(int32_t bitMask, int32_t inkCode) {
  for (MaskRule& rule : rules)
    if (rule.bitMask == bitMask) {
      rule.inkCodes.push_back(inkCode);
      return;
    }
  rules.push_back({bitMask, {inkCode}});
}

bool ResizeByteBuffer(std::vector<uint8_t>& buffer, size_t length) {
  try {
    buffer.resize(length, 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

TrovResult PlaneMask::Setup(const int32_t* tuples, int32_t tupleCount, const std::vector<Code18Image>& images,
                            int32_t conversionIndex, int32_t bitsPerPixel, int32_t inputWidth, int32_t lineCount,
                            int32_t outResolution, int32_t inResolution) {
  // Resolutions divide; bits per pixel divide eight.
  if (tuples == nullptr || outResolution < 1 || inResolution < 1 || bitsPerPixel < 1 || bitsPerPixel > 8)
    return TROV_ERR_PARAM;
  conversionIndex_ = conversionIndex;
  bitsPerPixel_ = bitsPerPixel;
  lineCount_ = kMaskLines;
  (void)lineCount;
  outResolution_ = outResolution;
  inResolution_ = inResolution;
  const int64_t width = (static_cast<int64_t>(std::max(inputWidth, 0)) * outResolution + inResolution - 1) / inResolution;
  if (width > INT32_MAX / kMaskLines) return TROV_ERR_PARAM;
  width_ = static_cast<int32_t>(width);
  try {
    rules_.clear();
    for (int32_t t = 0; t < tupleCount; ++t) {
      const int32_t image = tuples[4 * t], conversion = tuples[4 * t + 1];
      const int32_t ink = tuples[4 * t + 2], bits = tuples[4 * t + 3];
      if (conversion != conversionIndex_) continue;
      const auto listed = std::find_if(images.begin(), images.end(),
                                       [&](const Code18Image& c) { return c.imageIndex == image; });
      if (listed == images.end()) continue;
      auto group = std::find_if(rules_.begin(), rules_.end(), [&](const MaskRuleGroup& g) {
        return g.imageIndex == image && g.conversionIndex == conversion;
      });
      if (group == rules_.end()) {
        rules_.push_back({image, static_cast<int32_t>(listed - images.begin()), conversion, {}});
        group = rules_.end() - 1;
      }
      group->AppendRule(bits, ink);
    }
    if (!IsActive()) return TROV_OK;
    const size_t bytes = static_cast<size_t>(lineCount_) * static_cast<size_t>(width_);
    planes_.resize(images.size());
    for (auto& plane : planes_)
      if (!ResizeByteBuffer(plane, bytes)) return TROV_ERR_MEMORY;
    if (!ResizeByteBuffer(maskLine_, bytes)) return TROV_ERR_MEMORY;
    xMap_.resize(static_cast<size_t>(width_));
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  for (int32_t x = 0; x < width_; ++x)
    xMap_[x] = static_cast<int32_t>(static_cast<int64_t>(x) * inResolution_ / outResolution_);
  pixelsPerByte_ = 8 / bitsPerPixel_;
  FillBitMasks(pixelsPerByte_, bitMasks_);
  return TROV_OK;
}

int32_t PlaneMask::IsActive() const {
  return std::any_of(rules_.begin(), rules_.end(),
                     [&](const MaskRuleGroup& g) { return g.conversionIndex == conversionIndex_; })
             ? 1
             : 0;
}

TrovResult PlaneMask::CopyLine(int32_t plane, const uint8_t* source, int32_t clipLeft, int32_t clipRight,
                               int32_t width, int32_t line, int32_t xOffset) {
  if (IsActive() == 0) return TROV_OK;
  if (source == nullptr || plane < 0 || static_cast<size_t>(plane) >= planes_.size() || line < 0 ||
      line >= lineCount_)
    return TROV_ERR_PARAM;
  if (width_ == 0) return TROV_OK;  // an empty plane has no row to fill
  uint8_t* row = planes_[plane].data() + static_cast<size_t>(line) * width_;
  const auto inside = [&](int64_t v) { return std::clamp<int64_t>(v, 0, width_); };
  const int64_t start = inside(Scale(clipLeft));
  const int64_t end = std::max(start, inside(Scale(clipRight)));
  const int64_t limit = std::max(end, inside(Scale(width)));
  std::memset(row, 0, static_cast<size_t>(start));
  int64_t j = Scale(static_cast<int64_t>(clipLeft) - xOffset);
  for (int64_t k = start; k < end; ++k, ++j) {
    // Only map entries that name a pixel of the source row are read.
    const bool mapped = j >= 0 && j < width_ && xMap_[j] < width;
    row[k] = mapped ? source[xMap_[j]] : 0;
  }
  std::memset(row + end, 0, static_cast<size_t>(limit - end));
  return TROV_OK;
}

TrovResult PlaneMask::Apply(const HTIF_DO_OUTPUT* out) {
  if (out == nullptr || out->outputData == nullptr || out->inkNum <= 0) return TROV_ERR_PARAM;
  if (IsActive() == 0 || pixelsPerByte_ <= 0) return TROV_OK; // nothing was sized for the mask
  const int64_t n = out->outputLineSize / out->inkNum;
  const int32_t inks = std::min(out->inkNum, static_cast<int32_t>(kHtifMaxInks));
  if (n <= 0) return TROV_OK;
  const int32_t lines = std::clamp(out->outputLineNum, 0, lineCount_);
  const int64_t maskBytes = std::min<int64_t>(n, (static_cast<int64_t>(width_) + pixelsPerByte_ - 1) / pixelsPerByte_);
  const size_t bytes = static_cast<size_t>(lines) * static_cast<size_t>(n);
  if (bytes == 0) return TROV_OK;
  if (maskLine_.size() < bytes && !ResizeByteBuffer(maskLine_, bytes)) return TROV_ERR_MEMORY;
  for (const MaskRuleGroup& group : rules_) {
    if (group.conversionIndex != conversionIndex_ || static_cast<size_t>(group.planeNumber) >= planes_.size()) continue;
    const std::vector<uint8_t>& plane = planes_[group.planeNumber];
    for (const MaskRule& rule : group.rules) {
      const uint8_t bit = static_cast<uint8_t>(rule.bitMask & 0xFF);
      std::memset(maskLine_.data(), 0, bytes);
      for (int32_t l = 0; l < lines; ++l) {
        const uint8_t* pixels = plane.data() + static_cast<size_t>(l) * width_;
        uint8_t* maskRow = maskLine_.data() + l * n;
        BuildMaskRow(pixels, width_, pixelsPerByte_, bit, bitMasks_, maskRow, maskBytes);
      }
      for (int32_t m = 0; m < inks; ++m) {
        if (std::find(rule.inkCodes.begin(), rule.inkCodes.end(), out->inkCode[m]) == rule.inkCodes.end()) continue;
        uint8_t* ink = out->outputData + static_cast<int64_t>(m) * out->inkOffset;
        for (size_t u = 0; u < bytes; ++u) ink[u] &= maskLine_[u];
      }
    }
  }
  return TROV_OK;
}

void PlaneMask::Reset() {
  planes_.clear();
  rules_.clear();
  maskLine_.clear();
  xMap_.clear();
}

} // namespace halftone
