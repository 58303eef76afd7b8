#include "PackBits.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "WeaveCodes.h"
#include "WeaveTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pack(const Bytes& in, int32_t run) {
  Bytes out(weave::PackBitsBound(in.size(), run) + 1, 0xEE);
  size_t n = weave::PackBitsEncode(in.data(), in.size(), run, out.data());
  EXPECT_LE(n, weave::PackBitsBound(in.size(), run));
  out.resize(n);
  return out;
}

// The PackBits convention, independent of the encoder.
Bytes Unpack(const Bytes& packed) {
  Bytes out;
  for (size_t i = 0; i < packed.size();) {
    int header = static_cast<int8_t>(packed[i++]);
    if (header >= 0) {
      out.insert(out.end(), packed.begin() + static_cast<long>(i), packed.begin() + static_cast<long>(i) + header + 1);
      i += static_cast<size_t>(header) + 1;
    } else {
      out.insert(out.end(), static_cast<size_t>(1 - header), packed[i++]);
    }
  }
  return out;
}

Bytes Repeat(size_t n, uint8_t v) { return Bytes(n, v); }

struct Vector {
  const char* name;
  int32_t run;
  Bytes in;
  Bytes out;
};

TEST(PackBits, WritesTheDocumentedPackets) {
  Bytes ramp(200);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i);
  Bytes ramp127(ramp.begin(), ramp.begin() + 127);
  Bytes ramp73(ramp.begin() + 127, ramp.end());
  Bytes literal127 = {126};
  literal127.insert(literal127.end(), ramp127.begin(), ramp127.end());
  Bytes literal73 = {72};
  literal73.insert(literal73.end(), ramp73.begin(), ramp73.end());
  Bytes twoLiterals = literal127;
  twoLiterals.insert(twoLiterals.end(), literal73.begin(), literal73.end());

  const std::vector<Vector> vectors = {
      {"repeat then literal", 2, {0, 0, 0, 1, 2}, {0xFE, 0, 0x01, 1, 2}},
      {"short run stays literal", 3, {5, 5, 1}, {0x02, 5, 5, 1}},
      {"negative run starts with the run", -3, {5, 5, 7, 7, 7}, {0x01, 5, 5, 0xFE, 7}},
      {"positive run takes three first", 3, {5, 5, 7, 7, 7}, {0x04, 5, 5, 7, 7, 7}},
      {"long run splits at 128", 2, Repeat(300, 9), {0x81, 9, 0x81, 9, static_cast<uint8_t>(1 - 44), 9}},
      {"literal splits at 127", 2, ramp, twoLiterals},
      {"empty input", 2, {}, {}},
      {"one byte", 1, {4}, {0x00, 4}},
  };
  for (const Vector& v : vectors) EXPECT_EQ(Pack(v.in, v.run), v.out) << v.name;
}

TEST(PackBits, RoundTripsVariedRowsForEveryRunParameter) {
  std::mt19937 random(3);
  for (int32_t run : {1, 2, 3, 5, -1, -2, -3, -7, 128, -128}) {
    for (int trial = 0; trial < 40; ++trial) {
      Bytes row(random() % 700);
      for (size_t i = 0; i < row.size();) {
        size_t len = 1 + random() % (trial % 2 == 0 ? 3 : 200);
        uint8_t value = static_cast<uint8_t>(random() % 3);
        for (size_t k = 0; k < len && i < row.size(); ++k) row[i++] = value;
      }
      EXPECT_EQ(Unpack(Pack(row, run)), row) << "run " << run << " trial " << trial;
    }
  }
}

TEST(WeaveCodecEncode, CopiesForMethodZeroOrRunZeroAndPacksOtherwise) {
  weavetest::ResourceHarness harness;
  const Bytes in = {7, 7, 7, 7, 1};
  Bytes out(16, 0);
  for (auto [method, run, expected] : std::vector<std::tuple<uint8_t, int32_t, Bytes>>{
           {weave::kEncodeCopy, 2, in}, {weave::kEncodePackBits, 0, in}, {weave::kEncodePackBits, 2, {0xFD, 7, 0x00, 1}}}) {
    weave::EncodeRequest request{method, &run, static_cast<uint32_t>(in.size()), in.data(), out.data()};
    uint32_t written = 0;
    ASSERT_EQ(weave::WeaveCodecEntry(weave::kCodecEncode, harness.Engine(), &request, &written), 0u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + written), expected);
  }
  int32_t run = 2;
  weave::EncodeRequest bad{3, &run, 0, in.data(), out.data()};
  uint32_t written = 0;
  EXPECT_EQ(weave::WeaveCodecEntry(weave::kCodecEncode, harness.Engine(), &bad, &written), weave::codeccode::kEncodeMethod);
  EXPECT_EQ(weave::WeaveCodecEntry(weave::kCodecEncode, harness.Engine(), nullptr, &written), weave::codeccode::kEncodeNoRequest);
  EXPECT_EQ(weave::WeaveCodecEntry(weave::kInternalCall | 2, harness.Engine(), &bad, &written), weave::codeccode::kCallIndex);
  EXPECT_EQ(weave::WeaveCodecEntry(weave::kCodecEncode, nullptr, &bad, &written), weave::codeccode::kNoRecord);
}

} // namespace
