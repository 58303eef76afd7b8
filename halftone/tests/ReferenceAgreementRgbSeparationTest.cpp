// Every member of the RGB 8-bit dispatch tables against the plain model, byte for byte: planes,
// attribute plane, untouched sentinels, span and row table advance.
#include <gtest/gtest.h>

#include "RgbSeparationTrials.h"

namespace halftone::agreement {
namespace {

constexpr int kRgbTrialsPerMember = 50;

reference::SeparationTables ModelTables(const testing::RgbLutFixture& lut) {
  return {lut.nodes.data(), lut.lut->preTable, reinterpret_cast<const uint32_t*>(lut.lut->doubleGammaCurve),
          reinterpret_cast<const uint32_t*>(lut.lut->inverseDoubleGammaCurve)};
}

class RgbSeparationAgreement : public ::testing::TestWithParam<int32_t> {};

TEST_P(RgbSeparationAgreement, EveryMemberOfTheInkCountMatchesTheModel) {
  const int32_t n = GetParam();
  Rng rng(static_cast<uint32_t>(1531 * n));
  testing::RgbLutFixture general(n);
  testing::RgbLutFixture class1(n);
  RandomiseRgb(general, rng);
  RandomiseRgb(class1, rng);
  const std::vector<uint32_t> aux = testing::MakeAuxTable(n, [&](int32_t, int32_t) { return uint8_t(rng()); });

  int members = 0;
  for (const RgbMember& member : RgbTableMembers()) {
    if (member.inkCount != n) {
      continue;
    }
    ++members;
    for (int trialIndex = 0; trialIndex < kRgbTrialsPerMember; ++trialIndex) {
      RandomiseThresholds(general, rng);
      RandomiseThresholds(class1, rng);
      RgbTrial trial(rng, n, member.kind);
      const RandomSpecialInk special(rng, n);
      const bool isSpecial = member.family == RgbTableFamily::Special;
      const uint32_t* auxArgument =
          isSpecial ? reinterpret_cast<const uint32_t*>(&special.settings) : aux.data();
      std::vector<uint8_t> modelMemory = trial.band->memory;
      const BandBuffer& b = trial.band->band;
      const bool oneRow = trial.input->oneRow;
      reference::SeparationBand modelBand;
      modelBand.planes = modelMemory.data();
      modelBand.attributes = b.attributes == nullptr ? nullptr
                                                     : modelMemory.data() + (static_cast<uint8_t*>(b.attributes) -
                                                                             trial.band->memory.data());
      modelBand.stride = b.stride;
      modelBand.rowsIdentical = oneRow ? 1 : 0;
      modelBand.pairMean = b.halfWidthEdge;
      modelBand.spanStart = b.spanStart;
      modelBand.spanEnd = b.spanEnd;

      const testing::RgbLutFixture& second = trial.sameLut ? general : class1;
      reference::RgbSeparationCall call;
      call.kind = member.kind;
      call.family = member.family == RgbTableFamily::Thresh    ? reference::RgbFamily::Thresh
                    : member.family == RgbTableFamily::Special ? reference::RgbFamily::Special
                                                               : reference::RgbFamily::Plain;
      call.special = special.Model();
      call.inkCount = n;
      call.tables[0] = ModelTables(general);
      call.tables[1] = ModelTables(second);
      call.thresholds[0] = reinterpret_cast<const uint32_t*>(general.lut->inkThresholds);
      call.thresholds[1] = reinterpret_cast<const uint32_t*>(second.lut->inkThresholds);
      call.auxTable = aux.data();
      call.seed = trial.seed;
      call.pixelStep = trial.input->PixelOffset();
      call.sampleSize = trial.input->sampleSize;
      call.factor = trial.factor;
      const uint8_t** table = *trial.input->Reset();
      for (int e = 0; e < 6; ++e) {
        call.rows[e] = table[e];
      }
      call.attributeRows[0] = trial.input->attributeRows[0];
      call.attributeRows[1] = trial.input->attributeRows[1];
      call.attributeStride = trial.input->attributeStride;
      call.firstPixel = trial.firstPixel;
      call.endPixel = trial.endPixel;
      reference::SeparateRgb(call, modelBand);

      trial.RunKernel(member.kernel, general, class1, auxArgument);

      SCOPED_TRACE(::testing::Message() << "kind " << int(member.kind) << " family " << int(member.family)
                                        << " trial " << trialIndex << " mode " << special.settings.mode << " flags "
                                        << special.settings.flags << " factor " << trial.factor << " pixels "
                                        << trial.firstPixel << ".." << trial.endPixel << " size "
                                        << trial.input->sampleSize << " oneRow " << oneRow);
      ASSERT_EQ(trial.band->memory, modelMemory);
      ASSERT_EQ(b.spanStart, modelBand.spanStart);
      ASSERT_EQ(b.spanEnd, modelBand.spanEnd);
      for (int e = 0; e < 6; ++e) {
        ASSERT_EQ(trial.input->table[e], call.rows[e]) << "row table entry " << e;
      }
    }
  }
  const bool thresh = n >= 4 && n <= kSepRgb8ThreshLastInkCount;
  const bool special = n <= kSepRgb8SpecialLastInkCount;
  EXPECT_EQ(members, 4 + (thresh ? 4 : 0) + (special ? 2 : 0));
}

INSTANTIATE_TEST_SUITE_P(InkCounts, RgbSeparationAgreement, ::testing::Values(1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                                                               14, 15, 16));

} // namespace
} // namespace halftone::agreement
