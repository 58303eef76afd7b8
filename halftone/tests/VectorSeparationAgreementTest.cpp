// Every member of the vector instruction sets that run here against the scalar member of the same
// table slot, byte for byte on random input: planes, attribute plane, untouched sentinels, span
// and row table advance. Rows are long enough that most of a call runs in whole vector chunks and
// its end in the walk's own steps. (The scalar members are held to the plain model elsewhere.)
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "KernelIsa.h"
#include "RgbSeparationTrials.h"
#include "Separation16Trials.h"
#include "ThresholdTrials.h"

namespace halftone::agreement {
namespace {

constexpr int kVectorTrialsPerMember = 24;
constexpr int32_t kVectorTrialPixels = 300;

std::vector<KernelIsa> VectorSetsHere() {
  std::vector<KernelIsa> sets;
  for (KernelIsa isa : {KernelIsa::Sse41, KernelIsa::Avx2}) {
    if (KernelIsaRuns(isa)) {
      sets.push_back(isa);
    }
  }
  return sets;
}

// The CMYK 8-bit families: {family, blank rule, threshold step}.
struct Cmyk8Family {
  SeparationFamily family;
  bool blank;
  bool threshold;
};
constexpr Cmyk8Family kCmyk8Families[] = {{SeparationFamily::Cmyk8, false, false},
                                          {SeparationFamily::Cmyk8Blank, true, false},
                                          {SeparationFamily::Cmyk8Thresh, false, true},
                                          {SeparationFamily::Cmyk8ThreshBlank, true, true}};

// The band, span and row table a kernel leaves after the trial's call.
struct Outcome {
  std::vector<uint8_t> memory;
  int32_t spanStart;
  int32_t spanEnd;
  std::vector<const uint8_t*> rows;
};

// One call of a kernel from the band and span a trial started with; `rows` entries of its row table.
template <class TrialType, class Lut>
Outcome RunOn(SeparationKernel kernel, TrialType& trial, const std::vector<uint8_t>& before, int32_t spanStart,
              int32_t spanEnd, const Lut& general, const Lut& class1, const uint32_t* aux, int rows) {
  trial.band->memory = before;
  trial.band->band.spanStart = spanStart;
  trial.band->band.spanEnd = spanEnd;
  trial.RunKernel(kernel, general, class1, aux);
  return {trial.band->memory, trial.band->band.spanStart, trial.band->band.spanEnd,
          std::vector<const uint8_t*>(trial.input->table, trial.input->table + rows)};
}

class VectorCmyk8Agreement : public ::testing::TestWithParam<int32_t> {};

TEST_P(VectorCmyk8Agreement, EveryVectorMemberWritesWhatTheScalarMemberWrites) {
  const std::vector<KernelIsa> sets = VectorSetsHere();
  if (sets.empty()) {
    GTEST_SKIP() << "no vector set runs on this processor";
  }
  const int32_t n = GetParam();
  Rng rng(static_cast<uint32_t>(4211 * n));
  testing::LutFixture general(n);
  testing::LutFixture class1(n);
  Randomise(general, rng);
  Randomise(class1, rng);
  const std::vector<uint32_t> aux = testing::MakeAuxTable(n, [&](int32_t, int32_t) { return uint8_t(rng()); });

  for (KernelIsa isa : sets) {
    for (const Cmyk8Family& f : kCmyk8Families) {
      std::vector<Member> scalar;
      std::vector<Member> vector;
      AddTableMembers(scalar, SeparationTables(f.family, KernelIsa::Scalar), f.blank);
      AddTableMembers(vector, SeparationTables(f.family, isa), f.blank);
      ASSERT_EQ(scalar.size(), vector.size());
      for (size_t i = 0; i < scalar.size(); ++i) {
        if (scalar[i].inkCount != n) {
          continue;
        }
        for (int trialIndex = 0; trialIndex < kVectorTrialsPerMember; ++trialIndex) {
          Trial trial(rng, n, scalar[i].kind, kVectorTrialPixels);
          if (f.threshold) {
            if (Chance(rng, 60)) {
              ShapeRuns(trial, rng);
            }
            RandomThresholds(general, rng);
            RandomThresholds(class1, rng);
          }
          const std::vector<uint8_t> before = trial.band->memory;
          const int32_t spanStart = trial.band->band.spanStart;
          const int32_t spanEnd = trial.band->band.spanEnd;
          const Outcome expected = RunOn(scalar[i].kernel, trial, before, spanStart, spanEnd, general, class1, aux.data(), 8);
          const Outcome got = RunOn(vector[i].kernel, trial, before, spanStart, spanEnd, general, class1, aux.data(), 8);
          SCOPED_TRACE(::testing::Message()
                       << KernelIsaName(isa) << " family " << int(f.family) << " kind " << int(scalar[i].kind)
                       << " trial " << trialIndex << " factor " << trial.factor << " pixels " << trial.firstPixel
                       << ".." << trial.endPixel << " size " << trial.input->sampleSize << " planar "
                       << trial.input->planar << " oneRow " << trial.input->oneRow << " attributes "
                       << trial.input->attributeStride);
          ASSERT_EQ(got.memory, expected.memory);
          ASSERT_EQ(got.spanStart, expected.spanStart);
          ASSERT_EQ(got.spanEnd, expected.spanEnd);
          ASSERT_EQ(got.rows, expected.rows);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(InkCounts, VectorCmyk8Agreement,
                         ::testing::Range(kSepCmyk8FirstInkCount, kSepCmyk8LastInkCount + 1));

class VectorRgb8Agreement : public ::testing::TestWithParam<int32_t> {};

TEST_P(VectorRgb8Agreement, EveryVectorMemberWritesWhatTheScalarMemberWrites) {
  const std::vector<KernelIsa> sets = VectorSetsHere();
  if (sets.empty()) {
    GTEST_SKIP() << "no vector set runs on this processor";
  }
  const int32_t n = GetParam();
  Rng rng(static_cast<uint32_t>(3301 * n));
  testing::RgbLutFixture general(n);
  testing::RgbLutFixture class1(n);
  RandomiseRgb(general, rng);
  RandomiseRgb(class1, rng);
  const std::vector<uint32_t> aux = testing::MakeAuxTable(n, [&](int32_t, int32_t) { return uint8_t(rng()); });
  const std::vector<RgbMember> scalar = RgbTableMembers(KernelIsa::Scalar);
  for (KernelIsa isa : sets) {
    const std::vector<RgbMember> vector = RgbTableMembers(isa);
    ASSERT_EQ(scalar.size(), vector.size());
    for (size_t i = 0; i < scalar.size(); ++i) {
      if (scalar[i].inkCount != n) {
        continue;
      }
      for (int trialIndex = 0; trialIndex < kVectorTrialsPerMember; ++trialIndex) {
        RandomiseThresholds(general, rng);
        RandomiseThresholds(class1, rng);
        RgbTrial trial(rng, n, scalar[i].kind, kVectorTrialPixels);
        RandomSpecialInk special(rng, n);
        if (Chance(rng, 50)) {
          special.settings.flags = 0; // the settings the vector members take up
        }
        const uint32_t* auxArgument = scalar[i].family == RgbTableFamily::Special
                                          ? reinterpret_cast<const uint32_t*>(&special.settings)
                                          : aux.data();
        const std::vector<uint8_t> before = trial.band->memory;
        const int32_t spanStart = trial.band->band.spanStart;
        const int32_t spanEnd = trial.band->band.spanEnd;
        const Outcome expected =
            RunOn(scalar[i].kernel, trial, before, spanStart, spanEnd, general, class1, auxArgument, 6);
        const Outcome got = RunOn(vector[i].kernel, trial, before, spanStart, spanEnd, general, class1, auxArgument, 6);
        SCOPED_TRACE(::testing::Message() << KernelIsaName(isa) << " family " << int(scalar[i].family) << " kind "
                                          << int(scalar[i].kind) << " trial " << trialIndex << " factor " << trial.factor
                                          << " pixels " << trial.firstPixel << ".." << trial.endPixel << " mode "
                                          << special.settings.mode << " flags " << special.settings.flags);
        ASSERT_EQ(got.memory, expected.memory);
        ASSERT_EQ(got.spanStart, expected.spanStart);
        ASSERT_EQ(got.spanEnd, expected.spanEnd);
        ASSERT_EQ(got.rows, expected.rows);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(InkCounts, VectorRgb8Agreement,
                         ::testing::Values(1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));

class VectorSeparation16Agreement : public ::testing::TestWithParam<std::tuple<Input16, int32_t>> {};

// Stretches of one colour in both rows (flat blocks) between stretches left as they are, so that
// a row's chunks go from one kind to the other and back.
void Patchwork(testing::Input16Fixture& input, Rng& rng) {
  const int32_t top = input.sampleSize == 2 ? 0xFFFF : 0xFF;
  for (int32_t x = 0; x < input.width;) {
    const int32_t end = std::min(input.width, x + Pick(rng, 1, 40));
    if (!Chance(rng, 50)) {
      x = end;
      continue;
    }
    uint32_t colour[4];
    for (auto& c : colour) {
      c = static_cast<uint32_t>(Pick(rng, 0, top));
    }
    for (; x < end; ++x) {
      for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < input.channels; ++c) {
          input.Set(r, c, x, colour[c]);
        }
      }
    }
  }
}

TEST_P(VectorSeparation16Agreement, EveryVectorMemberWritesWhatTheScalarMemberWrites) {
  const std::vector<KernelIsa> sets = VectorSetsHere();
  if (sets.empty()) {
    GTEST_SKIP() << "no vector set runs on this processor";
  }
  const auto [family, n] = GetParam();
  const int32_t channels = family == Input16::Cmyk ? 4 : 3;
  Rng rng(static_cast<uint32_t>(6007 * n + channels));
  testing::Lut16Fixture general(channels, n);
  testing::Lut16Fixture class1(channels, n);
  Randomise16(general, rng);
  Randomise16(class1, rng);
  const std::vector<uint32_t> aux = testing::MakeAuxTable16(n, [&](int32_t, int32_t) { return RandomInk16(rng); });
  const std::vector<Member16> scalar = TableMembers16(KernelIsa::Scalar);
  for (KernelIsa isa : sets) {
    const std::vector<Member16> vector = TableMembers16(isa);
    ASSERT_EQ(scalar.size(), vector.size());
    for (size_t i = 0; i < scalar.size(); ++i) {
      if (scalar[i].inkCount != n || scalar[i].input != family) {
        continue;
      }
      for (int trialIndex = 0; trialIndex < kVectorTrialsPerMember; ++trialIndex) {
        Trial16 trial(rng, family, n, scalar[i].kind, kVectorTrialPixels);
        if (trialIndex % 3 == 2) {
          Patchwork(*trial.input, rng);
        }
        const std::vector<uint16_t> before = trial.band->memory;
        const int32_t spanStart = trial.band->band.spanStart;
        const int32_t spanEnd = trial.band->band.spanEnd;
        const auto run = [&](SeparationKernel kernel) {
          trial.band->memory = before;
          trial.band->band.spanStart = spanStart;
          trial.band->band.spanEnd = spanEnd;
          trial.RunKernel(kernel, general, class1, aux.data());
          return std::make_tuple(trial.band->memory, trial.band->band.spanStart, trial.band->band.spanEnd,
                                 std::vector<const uint8_t*>(trial.input->table, trial.input->table + 2 * channels));
        };
        const auto expected = run(scalar[i].kernel);
        const auto got = run(vector[i].kernel);
        SCOPED_TRACE(::testing::Message() << KernelIsaName(isa) << " kind " << int(scalar[i].kind) << " trial "
                                          << trialIndex << " factor " << trial.factor << " pixels " << trial.firstPixel
                                          << ".." << trial.endPixel << " size " << trial.input->sampleSize
                                          << " normalise " << trial.band->band.imageNormalize);
        ASSERT_EQ(std::get<0>(got), std::get<0>(expected));
        ASSERT_EQ(std::get<1>(got), std::get<1>(expected));
        ASSERT_EQ(std::get<2>(got), std::get<2>(expected));
        ASSERT_EQ(std::get<3>(got), std::get<3>(expected));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cmyk16, VectorSeparation16Agreement,
                         ::testing::Combine(::testing::Values(Input16::Cmyk),
                                            ::testing::Range(kSepCmyk16FirstInkCount, kSepCmyk16LastInkCount + 1)));
INSTANTIATE_TEST_SUITE_P(Rgb16, VectorSeparation16Agreement,
                         ::testing::Combine(::testing::Values(Input16::Rgb),
                                            ::testing::Values(1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)));

} // namespace
} // namespace halftone::agreement
