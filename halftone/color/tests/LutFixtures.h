#pragma once
// Hand-assembled LUT containers: records laid out the way the writer lays them out.
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/ByteBuilder.h"

namespace lutfix {

using Bytes = std::vector<uint8_t>;

struct Rec {
  std::string entryTag;
  Bytes bytes; // the record, its own tag first
};

inline Bytes Container(const std::vector<Rec>& records, const char* version = "5100") {
  testkit::ByteBuilder b;
  b.Text("KX").Zeros(12).Text("35").Text(version).U32(static_cast<uint32_t>(records.size()));
  const size_t directory = b.Size();
  for (const Rec& r : records) b.Text(r.entryTag).U32(0);
  for (size_t i = 0; i < records.size(); ++i) {
    b.Align(4);
    b.PatchU32(directory + 8 * i + 4, static_cast<uint32_t>(b.Size()));
    b.Bytes(records[i].bytes.data(), records[i].bytes.size());
  }
  b.Align(4);
  return b.Take();
}

// A clut (or wlut) of three inputs with `g` points each and `m` outputs, node values from `value`.
template <typename Value>
Bytes GridRecord(bool wide, int n, int g, int m, Value value) {
  testkit::ByteBuilder b;
  b.Text(wide ? "wlut" : "clut").U8(static_cast<uint8_t>(n)).U8(static_cast<uint8_t>(m)).U8(0);
  for (int i = 0; i < n; ++i) b.U8(static_cast<uint8_t>(g));
  for (int k = 0; k < m; ++k) b.U8(static_cast<uint8_t>(k + 1));
  for (int i = 0; i < n; ++i)
    for (int p = 0; p < g; ++p) {
      const int v = g == 1 ? 0 : p * 255 / (g - 1);
      if (wide) b.U16(static_cast<uint16_t>(v << 8)); else b.U8(static_cast<uint8_t>(v));
    }
  size_t nodes = 1;
  for (int i = 0; i < n; ++i) nodes *= static_cast<size_t>(g);
  for (size_t node = 0; node < nodes; ++node)
    for (int k = 0; k < m; ++k) {
      const int v = value(node, k);
      if (wide) b.U16(static_cast<uint16_t>(v)); else b.U8(static_cast<uint8_t>(v));
    }
  return b.Take();
}

inline Bytes Tagged(const char* tag, std::initializer_list<uint8_t> body) {
  testkit::ByteBuilder b;
  b.Text(tag).Bytes(body);
  return b.Take();
}

} // namespace lutfix
