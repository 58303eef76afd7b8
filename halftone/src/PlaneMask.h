#pragma once
// The plane mask: after a band is halftoned, every output plane of an ink that a rule lists is
// ANDed with a mask set where the attribute image (a code-18 image, one byte per pixel) carries
// the rule's bit. Rules come from value 1655 as tuples {image index, conversion index, ink code,
// bit mask}. One per controller, used on its worker thread only.
#include <cstdint>
#include <vector>

#include "HtifInterface.h"
#include "InitRecord.h"
#include "TrovErrors.h"

namespace halftone {

struct MaskRule {
  int32_t bitMask = 0; // its low byte is tested
  std::vector<int32_t> inkCodes;
};

struct MaskRuleGroup {
  int32_t imageIndex = 0;
  int32_t planeNumber = 0; // position of the image in the code-18 list
  int32_t conversionIndex = 0;
  std::vector<MaskRule> rules;

  void AppendRule(int32_t bitMask, int32_t inkCode);
};

// Grows with zero bytes or cuts the end; false when memory runs out.
bool ResizeByteBuffer(std::vector<uint8_t>& buffer, size_t length);

class PlaneMask {
public:
  virtual ~PlaneMask() = default;

  // 0x0A000000 null tuples, resolutions below 1 or bits per pixel outside 1..8; 0x09000000 when
  // the buffers cannot be had.
  TrovResult Setup(const int32_t* tuples, int32_t tupleCount, const std::vector<Code18Image>& images,
                   int32_t conversionIndex, int32_t bitsPerPixel, int32_t inputWidth, int32_t lineCount,
                   int32_t outResolution, int32_t inResolution);
  int32_t IsActive() const;
  // Loads line `line` (0 or 1) of a plane from an attribute row of `width` pixels.
  TrovResult CopyLine(int32_t plane, const uint8_t* source, int32_t clipLeft, int32_t clipRight, int32_t width,
                      int32_t line, int32_t xOffset);
  TrovResult Apply(const HTIF_DO_OUTPUT* out);
  void Reset();

  int32_t Width() const { return width_; }
  int32_t PixelsPerByte() const { return pixelsPerByte_; }
  const std::vector<int32_t>& XMap() const { return xMap_; }
  const std::vector<MaskRuleGroup>& Rules() const { return rules_; }
  const std::vector<std::vector<uint8_t>>& Planes() const { return planes_; }
  const uint8_t* BitMasks() const { return bitMasks_; }

private:
  int64_t Scale(int64_t v) const { return v * outResolution_ / inResolution_; }

  int32_t conversionIndex_ = 0;
  int32_t bitsPerPixel_ = 0;
  int32_t width_ = 0;
  int32_t lineCount_ = 2;
  int32_t pixelsPerByte_ = 0;
  int32_t outResolution_ = 1;
  int32_t inResolution_ = 1;
  std::vector<std::vector<uint8_t>> planes_; // one per code-18 image
  std::vector<MaskRuleGroup> rules_;
  std::vector<uint8_t> maskLine_;
  std::vector<int32_t> xMap_;
  uint8_t bitMasks_[8] = {};
};

} // namespace halftone
