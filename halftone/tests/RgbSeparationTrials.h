#pragma once
// Random RGB separation calls for the tests that hold the 3-channel kernels against the plain
// model: random 3-D records of both classes with skewed pair curves, smooth, noisy and
// run-of-equal rows, biased attribute bytes, every factor, sample size and layout, and per-class
// thresholds of planes 0 and 2 that hit from none to many lookups.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "RgbSeparationFixtures.h"
#include "SepRgb8Dispatch.h"
#include "SpecialInkSettings.h"
#include "SeparationTrials.h"
#include "halftone_reference/SeparationRgb.h"

namespace halftone::agreement {

// Random nodes, a random non-decreasing curve up to 16128, pair curves rising fast or slow
// (skewed) below 65536 and an inverse rising to at most 8160.
inline void RandomiseRgb(testing::RgbLutFixture& lut, Rng& rng) {
  testkit::DrawWords(rng, lut.nodes);
  uint32_t coordinate = 0;
  for (int32_t v = 0; v < 256; ++v) {
    coordinate = std::min<uint32_t>(testing::kRgbLastPosition, coordinate + static_cast<uint32_t>(Pick(rng, 0, 126)));
    lut.lut->preTable[v] = v == 255 && Chance(rng, 50) ? testing::kRgbLastPosition : coordinate;
  }
  const int32_t skew = Pick(rng, 0, 2); // 0 even, 1 fast start, 2 slow start
  int32_t position = 0;
  int32_t inverse = 0;
  for (int32_t v = 0; v < 256; ++v) {
    const int32_t step = skew == 0 ? Pick(rng, 0, 511) : (skew == 1 ? (v < 64 ? 900 : 30) : (v < 192 ? 40 : 850));
    position = std::min(65535, position + step);
    lut.lut->doubleGammaCurve[v] = position;
    inverse = std::min(8160, inverse + Pick(rng, 0, 63));
    lut.lut->inverseDoubleGammaCurve[v] = inverse;
  }
  lut.lut->inverseDoubleGammaCurve[256] = lut.lut->inverseDoubleGammaCurve[255];
}

// Limits of planes 0 and 2 (the only ones the substitution reads); the others random too.
inline void RandomiseThresholds(testing::RgbLutFixture& lut, Rng& rng) {
  const int32_t reach = Pick(rng, 0, 3) * 35; // 0: idle, up to about 40 % of lookups
  for (auto& limit : lut.lut->inkThresholds) {
    limit = Chance(rng, 15) ? 0 : Pick(rng, 0, reach);
  }
}

// Random special-ink settings and dark curves (factors up to 16 bits, so some pass 4096): every
// mode (and an unknown one), every flags value, budgets that leave the special ink anything from
// nothing to the clamps, now and then a plane the band does not hold.
struct RandomSpecialInk {
  SpecialInkSettings settings{};
  std::vector<int32_t> inkCurve = std::vector<int32_t>(256);
  std::vector<int32_t> specialCurve = std::vector<int32_t>(256);

  RandomSpecialInk(Rng& rng, int32_t n) {
    settings.mode = Chance(rng, 8) ? 3 : Pick(rng, 0, 2);
    settings.flags = Pick(rng, 0, 3);
    settings.specialInkIndex = Chance(rng, 5) ? n : Pick(rng, 0, n - 1);
    for (int32_t i = 0; i < kSpecialInkPlaneCount; ++i) {
      settings.limitA[i] = i == settings.specialInkIndex ? 0 : Pick(rng, 0, 32768);
      settings.limitB256[i] = i == settings.specialInkIndex ? 0 : Pick(rng, 0, 0xFF000) * 256;
    }
    settings.count = Pick(rng, 0, 16);
    settings.maxA256 = Pick(rng, 0, 0xFF000) * 256;
    settings.maxB256 = Pick(rng, 0, settings.maxA256 / 256) * 256;
    settings.productA = std::min<int64_t>(int64_t{settings.maxA256} * settings.count, 0xFF00000);
    settings.productB = std::min<int64_t>(int64_t{settings.maxB256} * settings.count, 0xFF00000);
    settings.curveMaxY = Chance(rng, 10) ? 0 : Pick(rng, 0, 255);
    const int32_t top = Chance(rng, 50) ? 4096 : 65535;
    for (int32_t w = 0; w < 256; ++w) {
      inkCurve[w] = Pick(rng, 0, top);
      specialCurve[w] = Pick(rng, 0, top);
    }
    settings.curve1 = inkCurve.data();
    settings.curve2 = specialCurve.data();
  }

  reference::RgbSpecialInk Model() const {
    reference::RgbSpecialInk m;
    m.mode = settings.mode;
    m.flags = settings.flags;
    m.plane = settings.specialInkIndex;
    for (int32_t i = 0; i < kSpecialInkPlaneCount; ++i) {
      m.weight[i] = static_cast<uint32_t>(settings.limitA[i]);
      m.cap[i] = static_cast<uint32_t>(settings.limitB256[i]);
    }
    m.budget = static_cast<uint32_t>(settings.maxA256);
    m.floor = static_cast<uint32_t>(settings.maxB256);
    m.upper = static_cast<uint32_t>(settings.productA);
    m.lower = static_cast<uint32_t>(settings.productB);
    m.gain = static_cast<uint32_t>(settings.count);
    m.rangeLimit = settings.curveMaxY;
    m.inkFactors = settings.curve1;
    m.whiteFactors = settings.curve2;
    return m;
  }
};

enum class RgbTableFamily { Plain, Thresh, Special };

struct RgbMember {
  SeparationKernel kernel;
  SeparationKind kind;
  RgbTableFamily family;
  int32_t inkCount;
};

// Every member of one RGB 8-bit table, read from the table itself (null rows skipped).
inline void AddRgbTableMembers(std::vector<RgbMember>& members, KernelDispatchTable table, RgbTableFamily family,
                               bool aux) {
  for (const KernelDispatchRow* row = table; row->inkCount != -1; ++row) {
    if (row->twoRow == nullptr) {
      continue;
    }
    if (aux) {
      members.push_back({row->twoRow, SeparationKind::TwoRowAux, family, row->inkCount});
      continue;
    }
    members.push_back({row->singleRow, SeparationKind::SingleRow, family, row->inkCount});
    members.push_back({row->twoRow, SeparationKind::TwoRow, family, row->inkCount});
    if (row->scaled != &KernelNoOp) {
      members.push_back({row->scaled, SeparationKind::Scaled, family, row->inkCount});
    }
  }
}

// Every member of the RGB 8-bit tables of one instruction set.
inline std::vector<RgbMember> RgbTableMembers(KernelIsa isa = KernelIsa::Scalar) {
  std::vector<RgbMember> members;
  const FamilyTablePair plain = SeparationTables(SeparationFamily::Rgb8, isa);
  const FamilyTablePair thresh = SeparationTables(SeparationFamily::Rgb8Thresh, isa);
  AddRgbTableMembers(members, plain.main, RgbTableFamily::Plain, false);
  AddRgbTableMembers(members, plain.aux, RgbTableFamily::Plain, true);
  AddRgbTableMembers(members, thresh.main, RgbTableFamily::Thresh, false);
  AddRgbTableMembers(members, thresh.aux, RgbTableFamily::Thresh, true);
  AddRgbTableMembers(members, SeparationTables(SeparationFamily::Rgb8Special, isa).main, RgbTableFamily::Special, false);
  return members;
}

// One random call: its input rows, its band (sentinel or random contents) and its arguments.
struct RgbTrial {
  int32_t inkCount;
  int32_t factor = 1;
  int32_t firstPixel = 0;
  int32_t endPixel = 0;
  uint32_t seed = 0;
  bool sameLut = false;
  std::unique_ptr<testing::RgbInputFixture> input;
  std::unique_ptr<testing::BandFixture> band;

  // maxPixels: the longest row; long rows take vector members through whole chunks of steps.
  RgbTrial(Rng& rng, int32_t n, SeparationKind kind, int32_t maxPixels = 48) : inkCount(n) {
    static const int32_t kFactors[] = {1, 2, 3, 4, 8, 0x20001};
    factor = kind == SeparationKind::Scaled && Chance(rng, 85) ? 0x20001 : kFactors[Pick(rng, 0, 5)];
    if (kind == SeparationKind::SingleRow && Chance(rng, 80)) {
      factor = 2 * Pick(rng, 1, 4);
    }
    const int32_t pixels = Pick(rng, 2, maxPixels);
    const int32_t attributeStride = Chance(rng, 20) ? 0 : Pick(rng, 1, 3);
    input = std::make_unique<testing::RgbInputFixture>(pixels, Pick(rng, 1, 2), Chance(rng, 40), Chance(rng, 30),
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
    const int32_t texture = Pick(rng, 0, 2); // smooth, noisy, runs of equal pixels
    uint8_t base[3];
    for (auto& b : base) {
      b = static_cast<uint8_t>(Pick(rng, 0, 255));
    }
    uint8_t attributeRun = BiasedAttribute(rng);
    for (int r = 0; r < 2; ++r) {
      for (int32_t x = 0; x < pixels; ++x) {
        if (texture == 2 && Chance(rng, 15)) {
          for (auto& b : base) {
            b = static_cast<uint8_t>(Pick(rng, 0, 255));
          }
          attributeRun = BiasedAttribute(rng);
        }
        for (int c = 0; c < 3; ++c) {
          int32_t v = texture == 0 ? base[c] + Pick(rng, -14, 14) : (texture == 1 ? Pick(rng, 0, 255) : base[c]);
          input->Set(r, c, x, static_cast<uint8_t>(std::clamp(v, 0, 255)), static_cast<uint8_t>(rng()));
        }
        if (attributeStride > 0) {
          input->SetAttribute(r, x, texture == 2 && Chance(rng, 90) ? attributeRun : BiasedAttribute(rng));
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
    band->band.spanStart = Pick(rng, 0, 5);
    band->band.spanEnd = Pick(rng, 5, 9);
    seed = rng();
    sameLut = Chance(rng, 25);
  }

  void RunKernel(SeparationKernel kernel, const testing::RgbLutFixture& general, const testing::RgbLutFixture& class1,
                 const uint32_t* auxTable) {
    testing::RgbKernelCall call(general, sameLut ? nullptr : &class1);
    call.auxTable = auxTable;
    call.seed = seed;
    call.factor = factor;
    call.Run(kernel, *band, *input, firstPixel, endPixel);
  }
};

} // namespace halftone::agreement
