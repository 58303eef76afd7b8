#pragma once
// Copies already halftoned 1-bit or 2-bit planes of a caller (halftone-direct images) into a
// stage's output planes, ink by ink, realigned from the source's pixel offset to the
// destination's pixel grid, with masks for the partial first and last bytes. One per worker.
#include <array>
#include <cstdint>

#include "TrovBandRecords.h"
#include "TrovErrors.h"

namespace pipeline {

class HalftoneCopier {
public:
  virtual ~HalftoneCopier() = default;
  virtual TrovResult Copy(uint8_t* const* sourcePlanes, uint8_t* destination, const int32_t* sourceCodes,
                          int32_t sourceCount, int32_t x0, int32_t ignored1, int32_t ignored2, int32_t ignored3,
                          int32_t sourceStride, int32_t destinationStride, int32_t planeStride, int32_t blocks,
                          const TROV_RECT& area, const int32_t* destinationCodes, int32_t destinationCount) = 0;
};

// The bytes a run of pixels touches. fullBytes is -1 when the run lies in one byte; both masks
// are then that byte's mask.
struct CopySpan {
  int32_t firstByte = 0;
  bool head = false;
  uint8_t headMask = 0xFF;
  bool tail = false;
  uint8_t tailMask = 0xFF;
  int32_t fullBytes = 0;
};

class DirectHalftoneCopier final : public HalftoneCopier {
public:
  static constexpr int32_t kWorkSize = 2048;

  void Init(int32_t bits, char* workBuffer, int32_t size);
  TrovResult Geometry(int32_t x, int32_t width, CopySpan* span) const;
  // The destination area is in destination pixels; source pixel 0 is destination pixel x0, so
  // the area must not start left of x0. The three ignored arguments are kept for the callers.
  TrovResult Copy(uint8_t* const* sourcePlanes, uint8_t* destination, const int32_t* sourceCodes, int32_t sourceCount,
                  int32_t x0, int32_t ignored1, int32_t ignored2, int32_t ignored3, int32_t sourceStride,
                  int32_t destinationStride, int32_t planeStride, int32_t blocks, const TROV_RECT& area,
                  const int32_t* destinationCodes, int32_t destinationCount) override;

  int32_t Bits() const { return bits_; }
  char* WorkBuffer() const { return work_; }
  int32_t WorkSize() const { return workSize_; }
  uint8_t HighMask(int32_t s) const { return high_[static_cast<size_t>(s)]; }
  uint8_t LowMask(int32_t s) const { return low_[static_cast<size_t>(s)]; }

private:
  void CopyRow(const uint8_t* source, int64_t sourceBytesBefore, uint8_t* destination, const CopySpan& span,
               int32_t shift) const;

  int32_t bits_ = 0;
  std::array<uint8_t, 8> high_{};
  std::array<uint8_t, 8> low_{};
  char* work_ = nullptr;
  int32_t workSize_ = 0;
};

} // namespace pipeline
