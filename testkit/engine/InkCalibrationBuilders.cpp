#include "testkit/ByteBuilder.h"
#include "testkit/InkCalibration.h"

namespace testkit {

Bytes CalibrationTableBytes(const std::vector<CalibrationCurve>& curves, int16_t version) {
  const uint32_t count = static_cast<uint32_t>(curves.size());
  const uint32_t total = 128 + 512 * count;
  ByteBuilder b;
  b.U32(total).Zeros(4).I16(version).Zeros(6).I32(256).I32(12).I32(static_cast<int32_t>(count)).Zeros(4);
  for (uint32_t i = 0; i < count; ++i) b.U32(128 + 512 * i).I32(curves[i].inkCode);
  b.Zeros(128 - b.Size());
  for (const CalibrationCurve& c : curves)
    for (size_t k = 0; k < 256; ++k) b.I16(k < c.values.size() ? c.values[k] : 0);
  return b.Take();
}

std::vector<int16_t> ScaledCalibrationValues(int num, int den) {
  std::vector<int16_t> v(256);
  for (int k = 0; k < 256; ++k) v[static_cast<size_t>(k)] = static_cast<int16_t>(k * 16 * num / den);
  return v;
}

Bytes PrinterIdBlankForm(const std::vector<uint8_t>& values, uint8_t third) {
  ByteBuilder b;
  b.U8(' ').U8(static_cast<uint8_t>(values.size() + 1)).U8(third).Bytes(values.data(), values.size());
  return b.Take();
}

Bytes PrinterIdZeroForm(const std::vector<uint8_t>& values, uint8_t fourth) {
  ByteBuilder b;
  b.U8('0').U16(static_cast<uint16_t>(values.size() + 1)).U8(fourth).Bytes(values.data(), values.size());
  return b.Take();
}

} // namespace testkit
