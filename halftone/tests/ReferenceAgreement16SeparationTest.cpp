// Every member of the four 16-bit dispatch tables against the plain model, sample for sample:
// planes, intent plane, untouched sentinels, span and row table advance.
#include <gtest/gtest.h>

#include <tuple>

#include "Separation16Trials.h"

namespace halftone::agreement {
namespace {

constexpr int kTrialsPerMember16 = 50;

class Separation16Agreement : public ::testing::TestWithParam<std::tuple<Input16, int32_t>> {};

TEST_P(Separation16Agreement, EveryMemberOfTheInkCountMatchesTheModel) {
  const auto [family, n] = GetParam();
  const int32_t channels = family == Input16::Cmyk ? 4 : 3;
  Rng rng(static_cast<uint32_t>(7919 * n + channels));
  testing::Lut16Fixture general(channels, n);
  testing::Lut16Fixture class1(channels, n);
  Randomise16(general, rng);
  Randomise16(class1, rng);
  const std::vector<uint32_t> aux = testing::MakeAuxTable16(n, [&](int32_t, int32_t) { return RandomInk16(rng); });

  int members = 0;
  for (const Member16& member : TableMembers16()) {
    if (member.inkCount != n || member.input != family) {
      continue;
    }
    ++members;
    for (int trialIndex = 0; trialIndex < kTrialsPerMember16; ++trialIndex) {
      Trial16 trial(rng, family, n, member.kind);
      if (trialIndex % 10 == 9) {
        Randomise16(general, rng); // new curves now and then
      }
      std::vector<uint16_t> modelMemory = trial.band->memory;
      reference::Separation16Band modelBand = trial.ModelBand(modelMemory);
      reference::Separation16Call call = trial.ModelCall(member, general, class1, aux.data());
      reference::Separate16(call, modelBand);

      trial.RunKernel(member.kernel, general, class1, aux.data());

      SCOPED_TRACE(::testing::Message() << "kind " << int(member.kind) << " trial " << trialIndex << " factor "
                                        << trial.factor << " pixels " << trial.firstPixel << ".." << trial.endPixel
                                        << " size " << trial.input->sampleSize << " oneRow " << trial.input->oneRow
                                        << " normalise " << trial.band->band.imageNormalize);
      ASSERT_EQ(trial.band->memory, modelMemory);
      ASSERT_EQ(trial.band->band.spanStart, modelBand.spanStart);
      ASSERT_EQ(trial.band->band.spanEnd, modelBand.spanEnd);
      for (int e = 0; e < 2 * channels; ++e) {
        ASSERT_EQ(trial.input->table[e], call.rows[e]) << "row table entry " << e;
      }
    }
  }
  EXPECT_EQ(members, 4);
}

INSTANTIATE_TEST_SUITE_P(Cmyk16, Separation16Agreement,
                         ::testing::Combine(::testing::Values(Input16::Cmyk),
                                            ::testing::Range(kSepCmyk16FirstInkCount, kSepCmyk16LastInkCount + 1)));
INSTANTIATE_TEST_SUITE_P(Rgb16, Separation16Agreement,
                         ::testing::Combine(::testing::Values(Input16::Rgb),
                                            ::testing::Values(1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)));

} // namespace
} // namespace halftone::agreement
