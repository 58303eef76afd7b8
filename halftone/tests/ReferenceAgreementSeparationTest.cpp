// Every member of the four CMYK 8-bit dispatch tables against the plain model, byte for byte:
// planes, attribute plane, untouched sentinels, span and row table advance.
#include <gtest/gtest.h>

#include <map>

#include "SeparationTrials.h"

namespace halftone::agreement {
namespace {

constexpr int kTrialsPerMember = 60;

reference::SeparationTables SeparationModelTables(const testing::LutFixture& lut) {
  return {lut.nodes.data(), lut.lut->preTable, reinterpret_cast<const uint32_t*>(lut.lut->doubleGammaCurve),
          reinterpret_cast<const uint32_t*>(lut.lut->inverseDoubleGammaCurve)};
}

class SeparationAgreement : public ::testing::TestWithParam<int32_t> {};

TEST_P(SeparationAgreement, EveryMemberOfTheInkCountMatchesTheModel) {
  const int32_t n = GetParam();
  Rng rng(static_cast<uint32_t>(977 * n));
  testing::LutFixture general(n);
  testing::LutFixture class1(n);
  Randomise(general, rng);
  Randomise(class1, rng);
  const std::vector<uint32_t> aux = testing::MakeAuxTable(n, [&](int32_t, int32_t) { return uint8_t(rng()); });

  int members = 0;
  for (const Member& member : TableMembers()) {
    if (member.inkCount != n) {
      continue;
    }
    ++members;
    for (int trialIndex = 0; trialIndex < kTrialsPerMember; ++trialIndex) {
      Trial trial(rng, n, member.kind);
      std::vector<uint8_t> modelMemory = trial.band->memory;
      const BandBuffer& b = trial.band->band;
      const bool oneRow = trial.input->oneRow;
      reference::SeparationBand modelBand;
      modelBand.planes = modelMemory.data();
      modelBand.attributes =
          b.attributes == nullptr ? nullptr : modelMemory.data() + (static_cast<uint8_t*>(b.attributes) - trial.band->memory.data());
      modelBand.stride = b.stride;
      modelBand.rowsIdentical = oneRow ? 1 : 0;
      modelBand.pairMean = b.halfWidthEdge;
      modelBand.blankInk = b.ink10Index;
      modelBand.spanStart = b.spanStart;
      modelBand.spanEnd = b.spanEnd;

      reference::SeparationCall call;
      call.kind = member.kind;
      call.blankRule = member.blank;
      call.inkCount = n;
      call.tables[0] = SeparationModelTables(general);
      call.tables[1] = SeparationModelTables(trial.sameLut ? general : class1);
      call.auxTable = aux.data();
      call.seed = trial.seed;
      call.pixelStep = trial.input->PixelOffset();
      call.sampleSize = trial.input->sampleSize;
      call.factor = trial.factor;
      const uint8_t** table = *trial.input->Reset();
      for (int e = 0; e < 8; ++e) {
        call.rows[e] = table[e];
      }
      call.attributeRows[0] = trial.input->attributeRows[0];
      call.attributeRows[1] = trial.input->attributeRows[1];
      call.attributeStride = trial.input->attributeStride;
      call.firstPixel = trial.firstPixel;
      call.endPixel = trial.endPixel;
      reference::Separate(call, modelBand);

      trial.RunKernel(member.kernel, general, class1, aux.data());

      SCOPED_TRACE(::testing::Message() << "kind " << int(member.kind) << " blank " << member.blank << " trial "
                                        << trialIndex << " factor " << trial.factor << " pixels "
                                        << trial.firstPixel << ".." << trial.endPixel << " size "
                                        << trial.input->sampleSize << " oneRow " << oneRow);
      ASSERT_EQ(trial.band->memory, modelMemory);
      ASSERT_EQ(b.spanStart, modelBand.spanStart);
      ASSERT_EQ(b.spanEnd, modelBand.spanEnd);
      for (int e = 0; e < 8; ++e) {
        ASSERT_EQ(trial.input->table[e], call.rows[e]) << "row table entry " << e;
      }
    }
  }
  EXPECT_EQ(members, n <= kSepCmyk8BlankLastInkCount ? 7 : 4);
}

INSTANTIATE_TEST_SUITE_P(InkCounts, SeparationAgreement,
                         ::testing::Range(kSepCmyk8FirstInkCount, kSepCmyk8LastInkCount + 1));

} // namespace
} // namespace halftone::agreement
