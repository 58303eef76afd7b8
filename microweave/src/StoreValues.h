#pragma once
// Reads and writes of the pipeline's parameter store through the value callback: a value is
// read from its first cell at the width the store reports, and a result is written only into
// cells the store has.
#include <cstdint>
#include <optional>
#include <string>

#include "ParamTypes.h"

namespace mwif {

class StoreValues {
public:
  StoreValues(GetValueCallback get, void* param) : get_(get), param_(param) {}

  // The first cell as a signed number; nothing when the id is absent or has no cells.
  std::optional<int64_t> Integer(int32_t id) const;
  std::optional<int32_t> Int32(int32_t id) const;
  // A text value, bounded by its cell count.
  std::optional<std::string> Text(int32_t id) const;
  // The first cell's low byte.
  std::optional<uint8_t> FirstByte(int32_t id) const;
  // A single i32; false when the store has no 32-bit cell for the id.
  bool WriteSingle(int32_t id, int32_t value) const;
  // {value, 1}: the value, and 1 in the next cell when there is one.
  bool WritePair(int32_t id, int32_t value) const;

private:
  struct Cells {
    void* data = nullptr;
    int32_t size = 0;
    int32_t type = 0;
    int32_t count = 0;
  };
  Cells Find(int32_t id) const;
  GetValueCallback get_;
  void* param_;
};

} // namespace mwif
