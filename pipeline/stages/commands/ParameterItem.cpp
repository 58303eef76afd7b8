/*
 * Renders a live parameter value into a printer command, either as raw bytes cut or padded to a
 * slot or as one number in a fixed format. Size and write share one path: the callback is asked
 * for the value, the size follows from it, and only then are bytes produced. A write asks once and
 * uses that one answer throughout, so its size and data belong together.
 */
#include "ParameterItem.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace pipeline {

ParameterItem::Value ParameterItem::Query() const {
  Value v;
  if (valueFunc_ != nullptr) v.count = valueFunc_(valueContext_, fields_.id, &v.data, &v.elementSize, &v.type);
  return v;
}

int64_t ParameterItem::StringBytes(const Value& v) const {
  if (v.count <= 0 || v.elementSize <= 0) return 0;
  int64_t n = static_cast<int64_t>(v.count) * v.elementSize;
  // The three bytes 65, 66, 0 of a string count as 2.
  if (v.type == kParamString && v.data != nullptr && static_cast<const uint8_t*>(v.data)[n - 1] == 0) --n;
  return n;
}

int32_t ParameterItem::SizeOf(const Value& v) const {
  if (v.count <= 0 && !PadsEmpty()) return 0;
  if (Format() != kFormatByteString) return FixedFormatWidth(Format());
  int64_t n = StringBytes(v);
  // With length 10 and a 4-byte value, padFlag 1 gives 10 and any other flag gives 4.
  if (fields_.length > 0) n = fields_.padFlag == 1 ? fields_.length : std::min<int64_t>(n, fields_.length);
  return n > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(n);
}

int32_t ParameterItem::GetSize() const { return SizeOf(Query()); }

int32_t ParameterItem::Write(uint8_t* out, int64_t room) const {
  const Value v = Query();
  const int32_t size = SizeOf(v);
  // Room matters only when there is a buffer, as a null out asks for the size.
  if (size <= 0 || (out != nullptr && size > room)) return 0;
  if (v.count <= 0 || v.data == nullptr) {
    // No value data: only an optional padded item writes, its whole size in pad bytes.
    if (!PadsEmpty()) return 0;
    if (out != nullptr) std::memset(out, fields_.padByte, static_cast<size_t>(size));
    return size;
  }
  int64_t integer = 0;
  double real = 0.0;
  switch (v.type) {
    case kParamSint32: case kParamBool: case kParamSint32Array: case -2:
      if (v.elementSize == 1) {
        integer = *static_cast<const uint8_t*>(v.data);
      } else if (v.elementSize >= 4) {
        int32_t first = 0;
        // Copying avoids relying on the data's alignment; of an array only the first element is
        // used.
        std::memcpy(&first, v.data, sizeof first);
        integer = first;
      } else {
        return 0;
      }
      break;
    case kParamSint64: case kParamSint64Array:
      if (v.elementSize < 8) return 0;
      std::memcpy(&integer, v.data, sizeof integer);
      break;
    case kParamDouble:
      if (v.elementSize < 8) return 0;
      std::memcpy(&real, v.data, sizeof real);
      break;
    case kParamUint8Array: case kParamString:
      break;
    default:
      return 0;
  }
  if (out == nullptr) return size;
  if (Format() == kFormatByteString) {
    // A value longer than the item's slot is cut to it.
    const auto copied = static_cast<size_t>(std::min<int64_t>(StringBytes(v), size));
    std::memcpy(out, v.data, copied);
    std::memset(out + copied, fields_.padByte, static_cast<size_t>(size) - copied);
    return size;
  }
  return WriteFixedNumber(out, Format(), ByteOrder(), integer, real);
}

} // namespace pipeline
