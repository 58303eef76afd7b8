#include "StoreValues.h"

#include <cstring>
#include <limits>

namespace mwif {

StoreValues::Cells StoreValues::Find(int32_t id) const {
  Cells c;
  if (get_ == nullptr) return c;
  c.count = get_(param_, id, &c.data, &c.size, &c.type);
  if (c.data == nullptr || c.count <= 0) c = Cells{};
  return c;
}

std::optional<int64_t> StoreValues::Integer(int32_t id) const {
  const Cells c = Find(id);
  if (c.data == nullptr) return std::nullopt;
  switch (c.size) {
    case 1: return int64_t{*static_cast<const uint8_t*>(c.data)};
    case 2: {
      int16_t v;
      std::memcpy(&v, c.data, sizeof v);
      return v;
    }
    case 4: {
      int32_t v;
      std::memcpy(&v, c.data, sizeof v);
      return v;
    }
    case 8: {
      if (c.type == kParamDouble || c.type == kParamDoubleArray) return std::nullopt;
      int64_t v;
      std::memcpy(&v, c.data, sizeof v);
      return v;
    }
    default: return std::nullopt;
  }
}

std::optional<int32_t> StoreValues::Int32(int32_t id) const {
  const std::optional<int64_t> v = Integer(id);
  if (!v) return std::nullopt;
  return static_cast<int32_t>(*v);
}

std::optional<uint8_t> StoreValues::FirstByte(int32_t id) const {
  const Cells c = Find(id);
  if (c.data == nullptr || c.size < 1) return std::nullopt;
  return *static_cast<const uint8_t*>(c.data);
}

std::optional<std::string> StoreValues::Text(int32_t id) const {
  const Cells c = Find(id);
  if (c.data == nullptr || c.size != 1) return std::nullopt;
  const char* text = static_cast<const char*>(c.data);
  return std::string(text, strnlen(text, static_cast<size_t>(c.count)));
}

bool StoreValues::WriteSingle(int32_t id, int32_t value) const {
  const Cells c = Find(id);
  if (c.data == nullptr || c.size != 4) return false;
  std::memcpy(c.data, &value, sizeof value);
  return true;
}

bool StoreValues::WritePair(int32_t id, int32_t value) const {
  const Cells c = Find(id);
  if (c.data == nullptr || c.size != 4) return false;
  const int32_t pair[2] = {value, 1};
  std::memcpy(c.data, pair, sizeof(int32_t) * (c.count >= 2 ? 2 : 1));
  return true;
}

} // namespace mwif
