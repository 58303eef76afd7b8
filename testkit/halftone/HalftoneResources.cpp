#include "testkit/HalftoneResources.h"

#include <cstring>

#include "resfile/TdffFormat.h"
#include "testkit/BlockBuilder.h"
#include "testkit/ByteBuilder.h"
#include "testkit/EngineSampleSet.h"
#include "testkit/TdffBuilder.h"

namespace testkit {
namespace {

TdffBuilder BuilderFor(const HalftoneResourceSpec& spec) {
  TdffBuilder builder;
  if (spec.kindItem) builder.String({kHalftoneKindTag}, kHalftoneKind);
  for (const auto& [id, bytes] : spec.resources) builder.Bytes({kHalftoneResourceTag, static_cast<int32_t>(id)}, bytes);
  for (const auto& [id, values] : spec.int32Items)
    builder.Int32s({kHalftoneResourceTag, static_cast<int32_t>(id)}, values);
  if (!spec.controllerItem.empty()) builder.Bytes({kHalftoneControllerTag, 0}, spec.controllerItem);
  return builder;
}

ByteBuilder Header() {
  ByteBuilder b(Endian::Little);
  b.Text("TDFF");
  b.U8(kTdffLittleEndianMark & 0xFF).U8(kTdffLittleEndianMark >> 8);
  b.U16(0x0100);
  b.U32(kTdffHeaderSize).Zeros(16);
  return b;
}

void Entry(ByteBuilder& b, int32_t tag, int32_t type, uint32_t count) { b.I32(tag).I32(type).U32(count); }

} // namespace

std::vector<uint8_t> HalftoneResourceImage(const HalftoneResourceSpec& spec) { return BuilderFor(spec).Image(); }

void WriteHalftoneResourceFile(const std::string& path, const HalftoneResourceSpec& spec) {
  BuilderFor(spec).Save(path);
}

HalftoneResourceSpec SampleHalftoneResourceSpec() {
  HalftoneResourceSpec spec;
  for (const auto& [id, bytes] : SampleHalftoneResources()) spec.resources[id] = bytes;
  return spec;
}

std::string ReplacementTablePath(const std::string& folder, int32_t number) {
  return folder + "/kxmc_rsp" + std::to_string(number) + ".tdf";
}

void WriteReplacementTable(const std::string& folder, int32_t number,
                           const std::map<uint32_t, std::vector<uint8_t>>& items, bool withDirectory) {
  TdffBuilder builder;
  if (items.empty()) {
    if (withDirectory)
      builder.Directory({kHalftoneResourceTag});
    else
      builder.Int32({0x1234}, 1); // some other item, so the file is not empty
  }
  for (const auto& [id, bytes] : items) builder.Bytes({kHalftoneResourceTag, static_cast<int32_t>(id)}, bytes);
  builder.Save(ReplacementTablePath(folder, number));
}

std::vector<uint8_t> HandAssembledByteItems() {
  ByteBuilder b = Header();
  // Root: one directory entry; the nested directory follows at offset 20 of the root.
  b.U32(1);
  Entry(b, kHalftoneResourceTag, kTdffDirectory, 42);
  b.U32(20);
  // Nested: two entries (36 bytes), then item 9's six bytes at offset 36.
  b.U32(2);
  Entry(b, 7, kTdffUInt8, 4);
  b.Bytes({1, 2, 3, 4});
  Entry(b, 9, kTdffUInt8, 6);
  b.U32(36);
  b.Bytes({10, 20, 30, 40, 50, 60});
  return b.Take();
}

std::vector<uint8_t> HandAssembledInt32Item() {
  ByteBuilder b = Header();
  b.U32(1);
  Entry(b, kHalftoneResourceTag, kTdffDirectory, 32);
  b.U32(20);
  b.U32(1);
  Entry(b, 5, kTdffSInt32, 3);
  b.U32(20);
  b.I32(100000).I32(-2).I32(7);
  return b.Take();
}

std::vector<uint8_t> KkccCalibration(uint32_t h, uint32_t dataLength, size_t total) {
  std::vector<uint8_t> block(total, 0);
  std::memcpy(block.data(), "KKCC", 4);
  std::memcpy(block.data() + 4, &h, 4);
  const uint32_t end = 8 + h + dataLength;
  std::memcpy(block.data() + 284, &end, 4);
  for (uint64_t i = 0; i < dataLength && 8 + h + i < total; ++i) {
    const uint64_t at = 8 + h + i;
    if (at != 284 && at != 285 && at != 286 && at != 287) block[at] = static_cast<uint8_t>(i & 0xFF);
  }
  return block;
}

std::vector<uint8_t> CodedCalibration(const std::vector<uint8_t>& payload) { return PackBlock(payload); }

} // namespace testkit
