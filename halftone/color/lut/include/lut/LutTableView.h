#pragma once
// The colour converter's view of a LUT container: load and check it, read and replace its main
// table (clut or wlut) as 32-bit values, write it back.
#include <cstdint>
#include <memory>

#include "lut/LutDocument.h"

namespace lut {

class LutTableView {
public:
  LutTableView() { Reset(); }
  virtual ~LutTableView() = default;
  LutTableView(const LutTableView&) = delete;
  LutTableView& operator=(const LutTableView&) = delete;

  void Reset();
  void FreeCache() { cache_.reset(); }
  bool Load(int64_t size, const uint8_t* data);
  bool Save(uint8_t* buffer, int64_t size);

  int32_t InputChannels() const;
  int32_t OutputChannels() const;
  int32_t GridPoints(int i) const;
  const uint8_t* OutputCodes() const;
  int32_t CurveValue(int input, int index) const;
  // Number of values in the main table (m x the product of the grid sizes), 0 when it has none.
  uint64_t TableCount() const;
  const int32_t* TableValues();
  const int32_t* NodeValues(uint64_t node);
  bool SetTableValues(const int32_t* values);

  int32_t stepValue = 0;
  int32_t depthMode = 0; // 0 none, 1 clut, 2 wlut
  LutDocument document;

private:
  bool CheckTableSet() const;
  bool ReadStepAndDepth();
  LutRecord* MainRecord() const;

  std::unique_ptr<int32_t[]> cache_;
};

// Start of an input's curve inside the main record's curves (u8 or u16 elements).
const uint8_t* LutCurveData8(const LutRecord& record, int input);
const uint16_t* LutCurveData16(const LutRecord& record, int input);

} // namespace lut
