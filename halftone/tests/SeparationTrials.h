#pragma once
// Random separation calls for the tests that hold the kernels against the plain model and
// against each other: random LUT records of both classes, smooth and noisy rows, biased
// attribute bytes, every factor, sample size, layout and blank ink index.
#include <cstdint>
#include <random>
#include <vector>

#include "KernelDispatch.h"
#include "ReferenceAgreementInputs.h"
#include "SeparationFixtures.h"
#include "halftone_reference/Separation.h"

namespace halftone::agreement {

using Rng = std::mt19937;
using reference::SeparationKind;

inline int32_t Pick(Rng& rng, int32_t lo, int32_t hi) { return testkit::Uniform(rng, lo, hi); }

// Random nodes, a random non-decreasing input curve up to 7936, random non-decreasing pair
// curves below 65536 and an inverse up to 8160.
inline void Randomise(testing::LutFixture& lut, Rng& rng) {
  testkit::DrawWords(rng, lut.nodes);
  uint32_t coordinate = 0;
  for (int32_t v = 0; v < 256; ++v) {
    coordinate = std::min<uint32_t>(7936, coordinate + static_cast<uint32_t>(Pick(rng, 0, 62)));
    lut.lut->preTable[v] = v == 255 && Chance(rng, 50) ? 7936 : coordinate;
  }
  int32_t position = 0;
  int32_t inverse = 0;
  for (int32_t v = 0; v < 256; ++v) {
    position = std::min(65535, position + Pick(rng, 0, 511));
    lut.lut->doubleGammaCurve[v] = position;
    inverse = std::min(8160, inverse + Pick(rng, 0, 63));
    lut.lut->inverseDoubleGammaCurve[v] = inverse;
  }
  lut.lut->inverseDoubleGammaCurve[256] = lut.lut->inverseDoubleGammaCurve[255];
}

struct Member {
  SeparationKernel kernel;
  SeparationKind kind;
  bool blank;
  int32_t inkCount;
};

// Every member of a family's main and auxiliary tables, read from the tables themselves.
inline void AddTableMembers(std::vector<Member>& members, FamilyTablePair tables, bool blank) {
  for (const KernelDispatchRow* row = tables.main; row->inkCount != -1; ++row) {
    members.push_back({row->singleRow, SeparationKind::SingleRow, blank, row->inkCount});
    members.push_back({row->twoRow, SeparationKind::TwoRow, blank, row->inkCount});
    if (row->scaled != &KernelNoOp) {
      members.push_back({row->scaled, SeparationKind::Scaled, blank, row->inkCount});
    }
  }
  for (const KernelDispatchRow* row = tables.aux; row->inkCount != -1; ++row) {
    members.push_back({row->twoRow, SeparationKind::TwoRowAux, blank, row->inkCount});
  }
}

// Every member of the four tables.
inline std::vector<Member> TableMembers() {
  std::vector<Member> members;
  AddTableMembers(members, {kSepCmyk8MainTable, kSepCmyk8AuxTable}, false);
  AddTableMembers(members, {kSepCmyk8BlankMainTable, kSepCmyk8BlankAuxTable}, true);
  return members;
}

inline uint8_t BiasedAttribute(Rng& rng) {
  static const uint8_t kCommon[] = {0, 1, 4, 5, 0x10, 0x14};
  return Chance(rng, 80) ? kCommon[Pick(rng, 0, 5)] : static_cast<uint8_t>(Pick(rng, 0, 255));
}

// One random call: its input rows, its band (sentinel or random contents) and its arguments.
struct Trial {
  int32_t inkCount;
  int32_t factor = 1;
  int32_t firstPixel = 0;
  int32_t endPixel = 0;
  uint32_t seed = 0;
  bool sameLut = false;
  std::unique_ptr<testing::InputFixture> input;
  std::unique_ptr<testing::BandFixture> band;

  // maxPixels: the longest row; long rows take vector members through whole chunks of steps.
  Trial(Rng& rng, int32_t n, SeparationKind kind, int32_t maxPixels = 48) : inkCount(n) {
    static const int32_t kFactors[] = {1, 2, 3, 4, 8, 0x20001};
    factor = kind == SeparationKind::Scaled && Chance(rng, 85) ? 0x20001 : kFactors[Pick(rng, 0, 5)];
    const int32_t pixels = Pick(rng, 2, maxPixels);
    const int32_t attributeStride = Chance(rng, 20) ? 0 : Pick(rng, 1, 3);
    input = std::make_unique<testing::InputFixture>(pixels, Pick(rng, 1, 2), Chance(rng, 40), Chance(rng, 30),
                                                    attributeStride);
    firstPixel = Pick(rng, 0, pixels);
    endPixel = Pick(rng, firstPixel, pixels);
    if (factor == 0x20001 && Chance(rng, 85)) {
      firstPixel &= ~1;
      endPixel &= ~1;
    }
    if (Chance(rng, 4)) {
      std::swap(firstPixel, endPixel); // a range the engine never passes
    }
    const bool smooth = Chance(rng, 50);
    const bool zeros = Chance(rng, 25);
    uint8_t base[4];
    for (auto& b : base) {
      b = static_cast<uint8_t>(Pick(rng, 0, 255));
    }
    for (int r = 0; r < 2; ++r) {
      for (int32_t x = 0; x < pixels; ++x) {
        const bool blankPixel = zeros && Chance(rng, 60);
        for (int c = 0; c < 4; ++c) {
          int32_t v = smooth ? base[c] + Pick(rng, -14, 14) : Pick(rng, 0, 255);
          if (blankPixel) {
            v = Chance(rng, 85) ? 0 : Pick(rng, 0, 2);
          }
          input->Set(r, c, x, static_cast<uint8_t>(std::clamp(v, 0, 255)), static_cast<uint8_t>(rng()));
        }
        if (attributeStride > 0) {
          input->SetAttribute(r, x, BiasedAttribute(rng));
        }
      }
    }
    const int32_t width = std::max(1, factor == 0x20001 ? pixels / 2 : factor * pixels + (Chance(rng, 20) ? -3 : 0));
    band = std::make_unique<testing::BandFixture>(n, width, Chance(rng, 80));
    if (Chance(rng, 30)) {
      for (auto& byte : band->memory) {
        byte = static_cast<uint8_t>(rng());
      }
    }
    band->band.halfWidthEdge = Chance(rng, 50) ? 1 : 0;
    static const int32_t kOutside[] = {-5, 40};
    band->band.ink10Index = Chance(rng, 8) ? kOutside[Pick(rng, 0, 1)] : (Chance(rng, 10) ? n : Pick(rng, -1, n - 1));
    band->band.spanStart = Pick(rng, 0, 5);
    band->band.spanEnd = Pick(rng, 5, 9);
    seed = rng();
    sameLut = Chance(rng, 25);
  }

  void RunKernel(SeparationKernel kernel, const testing::LutFixture& general, const testing::LutFixture& class1,
                 const uint32_t* auxTable) {
    testing::KernelCall call(general, sameLut ? nullptr : &class1);
    call.auxTable = auxTable;
    call.seed = seed;
    call.factor = factor;
    call.Run(kernel, *band, *input, firstPixel, endPixel);
  }
};

} // namespace halftone::agreement
