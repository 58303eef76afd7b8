// The engine's line seeds, sign lines, decision tables and kernel choice against the plain
// reference model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ErrorDiffusionState.h"
#include "LineRandom.h"
#include "ReferenceAgreementInputs.h"
#include "ScreenKernels.h"
#include "halftone_reference/BandBuffer.h"
#include "halftone_reference/DiffusionWeights.h"
#include "halftone_reference/KernelSelection.h"
#include "halftone_reference/LineRandom.h"
#include "halftone_reference/SignVectors.h"

namespace halftone {
namespace {

void* ZeroedAlloc(int32_t count, int32_t size, void*) {
  return std::calloc(size_t(count), size_t(size));
}

struct PoolOwner {
  PoolOwner() : pool(CreatePool(&ZeroedAlloc, &std::free, this)) {}
  ~PoolOwner() { DestroyPool(pool); }
  PoolOwner(const PoolOwner&) = delete;
  PoolOwner& operator=(const PoolOwner&) = delete;
  EnginePool* pool;
};

TEST(SetupAgreement, LineSeedsMatchForAnyLine) {
  agreement::Rng rng(0x5EED);
  std::vector<uint32_t> lines = {0, 1, 2, 3, 8, 9, 10, 26, 27, 0x7FFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
  for (int i = 0; i < 2000; ++i) {
    lines.push_back(uint32_t(rng()));
  }
  for (const uint32_t line : lines) {
    LineRandomState engine{};
    uint32_t plain[4] = {};
    ASSERT_EQ(SeedLineRandom(&engine, line), reference::SeedLineRandom(plain, line)) << "line " << line;
    for (int w = 0; w < 4; ++w) {
      ASSERT_EQ(engine.words[w], plain[w]) << "line " << line << " word " << w;
    }
  }
}

TEST(SetupAgreement, SignLinesMatchForEveryStrideInkAndLine) {
  PoolOwner owner;
  ASSERT_NE(owner.pool, nullptr);
  agreement::Rng rng(0x516A);
  for (const int32_t width : {1, 7, 8, 100, 333}) {
    for (const int32_t inkCode : {0, 1, 10, 63, 1016}) {
      BandBuffer band{};
      band.stride = reference::BandStride(width, 1);
      LineRandomState engineGenerator{};
      ErrorLinePair* engine = CreateSignVectors(nullptr, &band, &engineGenerator, inkCode, owner.pool);
      ASSERT_NE(engine, nullptr);
      reference::ErrorLinePair plain;
      uint32_t plainGenerator[4] = {};
      ASSERT_TRUE(reference::CreateSignVectors(plain, band.stride, plainGenerator, inkCode));
      ASSERT_EQ(engine->entryCount, plain.entryCount);
      EXPECT_EQ(engine->currentIndex, 0);
      EXPECT_EQ(engine->previousScreenLines, 1);
      EXPECT_EQ(engine->seedOffset, inkCode);
      for (int32_t round = 0; round < 4; ++round) {
        for (int32_t l = 0; l < 2; ++l) {
          const std::vector<int32_t> got(engine->lines[l], engine->lines[l] + engine->entryCount);
          ASSERT_EQ(got, plain.line[l]) << "width " << width << " ink " << inkCode << " round " << round;
        }
        // Refill either line for a random line number.
        const int32_t line = agreement::Uniform(rng, 0, 100000);
        engine->currentIndex = plain.currentIndex = agreement::Uniform(rng, 0, 1);
        FillRandomSigns(engine, &engineGenerator, uint32_t(line));
        reference::FillRandomSigns(plain, plainGenerator, line);
      }
    }
  }
}

TEST(SetupAgreement, DecisionTablesMatch) {
  ErrorDiffusionState state{};
  InitErrorDiffusionWeights(&state);
  const reference::DiffusionThresholds plain = reference::InitErrorDiffusionWeights();
  for (int32_t t = 0; t < 3; ++t) {
    for (int32_t i = 0; i < kDiffusionTableSize; ++i) {
      EXPECT_EQ(state.tables[t][i], plain[size_t(t * kDiffusionTableSize + i)]) << "table " << t << " entry " << i;
    }
  }
}

// The table member a reference choice stands for, in the set a job takes.
ScreenKernel MemberOf(const reference::ScreenVariant& variant) {
  const ScreenKernelTableRow* table = ScreenKernelTableIn(DetectedKernelIsa(), variant.mono);
  const int32_t key = variant.outputBits;
  for (const ScreenKernelTableRow* row = table; row->key != -1; ++row) {
    if (row->key == key) {
      return variant.levelBytes == 2 ? row->kernel16 : row->kernel8;
    }
  }
  return nullptr;
}

TEST(SetupAgreement, ScreenKernelChoiceMatchesForEveryKindSizeAndKey) {
  PoolOwner owner;
  ASSERT_NE(owner.pool, nullptr);
  for (int32_t kind = 0; kind <= 7; ++kind) {
    for (int32_t size = 0; size <= 3; ++size) {
      for (const int32_t key : {-1, 0, 1, 2, 3, 33, 34, 35}) {
        const ScreenKernelPair* pair = SelectScreenKernels(kind, size, key, owner.pool);
        const auto variant = reference::SelectScreenKernel(kind, size, key);
        ASSERT_EQ(pair != nullptr, variant.has_value()) << "kind " << kind << " size " << size << " key " << key;
        if (pair == nullptr) {
          continue;
        }
        const ScreenKernel chosen = size == 1 ? pair->kernel8 : pair->kernel16;
        const ScreenKernel other = size == 1 ? pair->kernel16 : pair->kernel8;
        EXPECT_EQ(chosen, MemberOf(*variant)) << "kind " << kind << " size " << size << " key " << key;
        EXPECT_EQ(other, nullptr);
        EXPECT_EQ(pair->separationKind, kind);
        EXPECT_EQ(pair->levelSampleSize, size);
      }
    }
  }
}

} // namespace
} // namespace halftone
