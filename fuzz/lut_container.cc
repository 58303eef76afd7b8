// LUT containers on arbitrary bytes: the view's load and table round trip, the document's layout
// and write, and the unpacker on the bytes behind both block signatures.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "color/PackedLutData.h"
#include "common/BlockCodec.h"
#include "lut/LutTableView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  const std::vector<uint8_t> bytes(data, data + size); // exact bounds for the sanitizers
  lut::LutTableView view;
  if (view.Load(static_cast<int64_t>(bytes.size()), bytes.data())) {
    if (const int32_t* values = view.TableValues()) {
      std::vector<int32_t> copy(values, values + view.TableCount());
      for (int32_t& v : copy) v += 1;
      if (!view.SetTableValues(copy.data())) std::abort();
    }
    for (int i = -1; i < 5; ++i) {
      view.GridPoints(i);
      view.CurveValue(i, 0);
    }
  }
  lut::LutDocument document;
  if (document.ReadMemory(static_cast<int64_t>(bytes.size()), bytes.data(), 0)) {
    uint32_t length = 0;
    if (document.TotalSize(length) && length > 0 && length < (1u << 24)) {
      std::vector<uint8_t> out(length);
      if (!document.WriteMemory(length, out.data())) std::abort();
      // A buffer shorter than the layout must refuse, never write past its end.
      std::vector<uint8_t> shorter(length / 2 + 1);
      document.WriteMemory(static_cast<int64_t>(shorter.size()), shorter.data());
    }
  }
  for (uint8_t last : {uint8_t{0xB9}, uint8_t{0xBA}}) {
    std::vector<uint8_t> block(blockcodec::kBlockSignature, blockcodec::kBlockSignature + 8);
    block[7] = last;
    block.insert(block.end(), bytes.begin(), bytes.end());
    color::ByteBlock plain;
    color::UnpackDataBlock(block.data(), static_cast<int32_t>(block.size()), &plain);
  }
  color::ByteBlock planar;
  if (planar.Allocate(static_cast<uint32_t>(bytes.size())) ) {
    std::copy(bytes.begin(), bytes.end(), planar.data.get());
    color::PlanarizeClutTable(&planar);
  }
  return 0;
}
