#pragma once
// The output stage with dot counting declared: the count values (1296, 1305), the ink amount
// (1301), the ink consumption module's paths (312, 313) and the values the counts and the amount
// are adjusted with, over the fake passweave64, the fake libinkmeter and a recording spool.
#include <cstring>
#include <random>

#include "DotCounter.h"
#include "OutputStageFixture.h"
#include "ParamTable.h"

namespace pipeline::test {

inline testkit::PmiDeclaration IntList(int32_t id, const char* name, const std::vector<int32_t>& values = {}) {
  testkit::PmiDeclaration d = testkit::PmiDeclaration::Int32Array(id, name, values);
  d.allowEmpty = 1;
  return d;
}

class DotCountFixture : public OutputStageFixture {
protected:
  // bandCounts: whether 1305 is declared (else the bands go straight into 1296).
  void BuildDotCountStore(int32_t bits, bool bandCounts = true,
                          const std::function<void(testkit::PagePmiValues&)>& tweak = {}) {
    BuildOutputStore([&](testkit::PagePmiValues& v) {
      v.bitPerColor = bits;
      pmi_.Declare(IntList(outid::kInkAmount, "KXIDS32_J_INKAMOUNT_DATA"))
          .Declare(IntList(outid::kDropletSize, "IDS32_PRT_INK_DROPLET_SIZE"))
          .Declare(IntList(outid::kCountFactors, "COUNT_FACTORS"))
          .Declare(IntList(paramid::kInkMeterInkOrder, "INK_ORDER_1311"))
          .Declare(IntList(paramid::kInkMeterChannelMap1, "INK_ORDER_1317"))
          .Declare(IntList(paramid::kInkMeterChannelMap2, "CHANNEL_MAP_1318"))
          .Declare(PmiDeclaration::String(paramid::kInkMeterModulePath, "AM", ""))
          .Declare(PmiDeclaration::String(paramid::kInkMeterResourcePath, "AR", ""));
      for (int32_t id : {outid::kCountDivisor, outid::kCountFactorScale, outid::kAreaUnitsX, outid::kAreaUnitsY,
                         outid::kInkAmountReset, paramid::kPrintUnit, paramid::kBidirectional})
        pmi_.Declare(PmiDeclaration::Int32(id, ("V" + std::to_string(id)).c_str(), 0));
      pmi_.Declare(PmiDeclaration::Int32(paramid::kDotSizeMode, "VSD", 1));
      if (bandCounts) pmi_.Declare(ByteList(outid::kBandDotCounts, "BAND_DOT_COUNTS"));
      if (tweak) tweak(v);
    });
  }
  void SetInts(int32_t id, const std::vector<int32_t>& values) {
    ASSERT_EQ(store_.Table()->SetInt32Values(id, values.data(), static_cast<int32_t>(values.size()), false), TROV_OK)
        << id;
  }
  std::vector<int32_t> Ints(int32_t id) const {
    std::vector<int32_t> values;
    EXPECT_EQ(ReadStageInts(&store_, id, values), TROV_OK) << id;
    return values;
  }
  // Value 1296 (or 1305) as its u64 counts.
  std::vector<uint64_t> Counts(int32_t id = outid::kDotCounts) const {
    std::vector<int32_t> bytes;
    EXPECT_EQ(ReadStageInts(&store_, id, bytes), TROV_OK);
    std::vector<uint64_t> counts(bytes.size() / 8);
    for (size_t i = 0; i < bytes.size(); ++i)
      counts[i / 8] |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[i])) << (8 * (i % 8));
    return counts;
  }
};

// A band result of random dot codes: sets x one group of 4 inks, heads head blocks, each ink
// plane `lines` lines of lineBytes, planes lines x lineBytes apart and heads 4 planes apart.
struct RandomBand {
  HalftoneBandResult result;
  std::vector<std::vector<uint8_t>> data;
  int32_t lines = 0, lineBytes = 0, heads = 1;

  void Build(uint32_t seed, int32_t sets, int32_t lineCount, int32_t bytes, int32_t headCount) {
    lines = lineCount;
    lineBytes = bytes;
    heads = headCount;
    ASSERT_TRUE(result.Resize(1, 1, sets));
    result.vPos = 0;
    result.lineNum = lines;
    std::mt19937 random(seed);
    data.assign(static_cast<size_t>(sets), std::vector<uint8_t>(static_cast<size_t>(heads * 4 * lines * bytes)));
    for (int32_t s = 0; s < sets; ++s) {
      for (uint8_t& b : data[static_cast<size_t>(s)]) b = static_cast<uint8_t>(random());
      HTIF_DO_OUTPUT& o = result.sets[static_cast<size_t>(s)].groupOutputs[0];
      o.outputData = data[static_cast<size_t>(s)].data();
      o.outputLineNum = lines;
      o.outputHeadNum = heads;
      o.outputLineSize = 4 * bytes;
      o.inkNum = 4;
      o.inkOffset = lines * bytes;
    }
  }
  // Points the outputs at this copy's data again.
  void Rebind() {
    for (size_t s = 0; s < data.size(); ++s) result.sets[s].groupOutputs[0].outputData = data[s].data();
  }
  // The pixels of each value (1..3, or 1 at 1 bit) of plane `ink` over the first `sets` sets.
  std::array<uint64_t, 4> Reference(int32_t bits, int32_t ink, size_t sets) const {
    std::array<uint64_t, 4> n{};
    for (size_t s = 0; s < sets; ++s)
      for (int32_t h = 0; h < heads; ++h)
        for (int32_t l = 0; l < lines; ++l)
          for (int32_t x = 0; x < lineBytes * 8 / bits; ++x) {
            const size_t byte = static_cast<size_t>((h * 4 + ink) * lines * lineBytes + l * lineBytes + x * bits / 8);
            const int32_t shift = 8 - bits - (x * bits) % 8;
            ++n[static_cast<size_t>((data[s][byte] >> shift) & ((1 << bits) - 1))];
          }
    return n;
  }
};

} // namespace pipeline::test
