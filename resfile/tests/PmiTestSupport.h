/*
 * Assembles one PMI image in memory with testkit::PmiBuilder and gives the tests a short way from
 * that image to values they can compare. SampleBuilder collects modes, shared sets and tables,
 * declarations, overrides and rules, and SampleImage turns them into bytes. A test passes those
 * bytes to OpenImage and then asks ModeValue, which queries once for the count and once for the
 * data. Ranges and Ints copy arrays given as pointer and count into vectors, and the operator== at
 * the end lets gtest compare vectors of ranges.
 */
#pragma once
// The small print-mode information file most PMI tests query, and helpers to read records back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resfile/PmiFile.h"
#include "resfile/PmiTags.h"
#include "testkit/PmiBuilder.h"

namespace pmitest {

using testkit::PmiBuilder;
using testkit::PmiDeclaration;
using testkit::PmiOverride;

inline constexpr int32_t kResX = 770;
inline constexpr int32_t kResY = 771;
inline constexpr int32_t kBits = 772;
inline constexpr int32_t kThresholded = 800;
inline constexpr int32_t kPath = 262;

// Print modes 1 (value set 10, value table 20, flags 0x1), 2 (no value set, value table 20,
// threshold table 30, flags 0x2) and 0 (value set 10, no flags), in that order; mask 0x3.
inline PmiBuilder SampleBuilder() {
  PmiBuilder b("PMID", 7);
  b.ModeMask(0x3)
      .PrintMode(1, 10, 20, 0, 0x1)
      .PrintMode(2, 0, 20, 30, 0x2)
      .PrintMode(0, 10, 0, 0)
      .ModeValue(1, kResX, {720})
      .SetValue(10, kResX, {360})
      .SetValue(10, kResY, {720})
      .SetValue(10, pmi::kColorReproductionId, {1, 2, 3})
      .TableValue(20, kBits, {2})
      .TableValue(30, kBits, {1})
      .Thresholds(30, kThresholded, {{50, 7}, {20, 8}, {0, 9}})
      .InfoIds({kResX, kResY})
      .ValueIds({kResX, kBits})
      .Int32s({pmi::kHeaderValue1}, {11})
      .Int32s({pmi::kTables, pmi::kPrintModes, 1, pmi::kModeHeaderValue1}, {21});

  PmiDeclaration resX = PmiDeclaration::Int32(kResX, "RES_X", 720);
  resX.valueCheck = 1;
  resX.valueRanges = {{360, 2880}, {1, 1}};
  resX.publicId = 302;
  PmiDeclaration colors = PmiDeclaration::Int32Array(pmi::kColorReproductionId, "COLOR_REPRO", {1});
  colors.countCheck = 1;
  colors.countRanges = {{1, 4}};
  PmiDeclaration path = PmiDeclaration::String(kPath, "PM", "x.tdf");
  path.access = 1;
  path.valueList = {3, 4, 5};
  b.Declare(resX).Declare(colors).Declare(path);

  // Mode 1 gets tighter limits than the declarations give: kResX shrinks from 360..2880 to
  // 720..1440 with default 1440, and the colour array's count from 1..4 to exactly 2.
  PmiOverride narrow;
  narrow.id = kResX;
  narrow.valueCheck = 1;
  narrow.valueRanges = {{720, 1440}};
  narrow.defaultValues = std::vector<int32_t>{1440};
  PmiOverride counts;
  counts.id = pmi::kColorReproductionId;
  counts.countCheck = 1;
  counts.countRanges = {{2, 2}};
  counts.allowEmpty = 1;
  b.Override(1, narrow).Override(1, counts);

  b.Rule(0, 5, {{kResX, {720}}}, {{kResY, {720}}, {kBits, {2, 3}}}).Rule(1, 9, {}, {{kBits, {1}}});
  return b;
}

inline std::vector<uint8_t> SampleImage() { return SampleBuilder().Image(); }

// Opens a file class of the tests on an image in mode 0.
template <class File>
void OpenImage(File& file, const std::vector<uint8_t>& image) {
  // ASSERT_EQ returns from this helper only, so after a failed open the calling test still runs
  // on.
  ASSERT_EQ(file.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), kTdffOpenDirect), TDFF_OK);
}

struct Int32Value {
  TdffResult code = TDFF_OK;
  std::vector<int32_t> values;
};

// GetPmInfoValue in two passes, for 32-bit values.
template <class File>
Int32Value ModeValue(File& file, int32_t printMode, int32_t id) {
  Int32Value v;
  int32_t type = 0, count = 0;
  v.code = file.GetPmInfoValue(printMode, id, &type, &count, nullptr, 0);
  // Any other code ends here with no values. The id must name a 32-bit item, since the buffer
  // below is sized from count alone and type is not checked.
  if (v.code != TDFF_ERR_INSUFFICENT_BUFFER) return v;
  v.values.resize(static_cast<size_t>(count));
  v.code = file.GetPmInfoValue(printMode, id, &type, &count, v.values.data(), count);
  return v;
}

// A record buffer aligned for the records' pointers.
struct RecordBuffer {
  std::vector<uint64_t> storage;
  void* data() { return storage.data(); }
  // Rounds up to whole 8-byte words and adds one: 12 bytes give 2 + 1 words, and 0 bytes still
  // give one, so data() is not null.
  explicit RecordBuffer(uint32_t bytes) : storage((bytes + 7) / 8 + 1, 0) {}
};

inline std::vector<PmiRange> Ranges(const PmiRange* ranges, int32_t count) {
  return count == 0 ? std::vector<PmiRange>{} : std::vector<PmiRange>(ranges, ranges + count);
}

inline std::vector<int32_t> Ints(const void* values, int32_t count) {
  std::vector<int32_t> out(static_cast<size_t>(count));
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (count != 0) std::memcpy(out.data(), values, out.size() * sizeof(int32_t));
  return out;
}

} // namespace pmitest

// Stands outside pmitest because std::vector's comparison finds it by argument-dependent lookup,
// which searches the namespace of PmiRange.
inline bool operator==(const PmiRange& a, const PmiRange& b) { return a.minimum == b.minimum && a.maximum == b.maximum; }
