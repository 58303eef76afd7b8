// Every member of the four threshold dispatch tables against the plain model, byte for byte:
// planes, attribute plane, untouched sentinels, span and row table advance.
#include <gtest/gtest.h>

#include "ThresholdTrials.h"

namespace halftone::agreement {
namespace {

constexpr int kThresholdTrialsPerMember = 70;

class ThresholdAgreement : public ::testing::TestWithParam<int32_t> {};

TEST_P(ThresholdAgreement, EveryMemberOfTheInkCountMatchesTheModel) {
  const int32_t n = GetParam();
  Rng rng(static_cast<uint32_t>(1907 * n));
  testing::LutFixture general(n);
  testing::LutFixture class1(n);
  Randomise(general, rng);
  Randomise(class1, rng);
  const std::vector<uint32_t> aux = testing::MakeAuxTable(n, [&](int32_t, int32_t) { return uint8_t(rng()); });

  int members = 0;
  for (const Member& member : ThreshTableMembers()) {
    if (member.inkCount != n) {
      continue;
    }
    ++members;
    for (int trialIndex = 0; trialIndex < kThresholdTrialsPerMember; ++trialIndex) {
      Trial trial(rng, n, member.kind);
      if (Chance(rng, 60)) {
        ShapeRuns(trial, rng);
      }
      RandomThresholds(general, rng);
      RandomThresholds(class1, rng);
      ModelRun model(member, true, trial, general, class1, aux.data());
      trial.RunKernel(member.kernel, general, class1, aux.data());

      const BandBuffer& b = trial.band->band;
      SCOPED_TRACE(::testing::Message() << "kind " << int(member.kind) << " blank " << member.blank << " trial "
                                        << trialIndex << " factor " << trial.factor << " pixels "
                                        << trial.firstPixel << ".." << trial.endPixel << " size "
                                        << trial.input->sampleSize << " oneRow " << trial.input->oneRow);
      ASSERT_EQ(trial.band->memory, model.memory);
      ASSERT_EQ(b.spanStart, model.band.spanStart);
      ASSERT_EQ(b.spanEnd, model.band.spanEnd);
      for (int e = 0; e < 8; ++e) {
        ASSERT_EQ(trial.input->table[e], model.call.rows[e]) << "row table entry " << e;
      }
    }
  }
  EXPECT_EQ(members, 7);
}

INSTANTIATE_TEST_SUITE_P(InkCounts, ThresholdAgreement,
                         ::testing::Range(kSepCmyk8ThreshFirstInkCount, kSepCmyk8ThreshLastInkCount + 1));

} // namespace
} // namespace halftone::agreement
