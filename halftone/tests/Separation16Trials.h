#pragma once
// Random calls of the kernels with 16-bit ink planes for the tests that hold them against the
// plain model and against each other: random 16-bit records of both classes with rising,
// falling and jumping curves, nodes and user colour entries at 0xFFFF, smooth rows near the
// closeness bound and noisy rows, the decode edges 65535 / 65280 / 65279, intent values with
// high bytes (0x101, 0x104), every factor, sample size, layout and normalisation.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Sep16Dispatch.h"
#include "SeparationFixtures.h"
#include "SeparationTrials.h"
#include "halftone_reference/Separation16.h"

namespace halftone::agreement {

using reference::Input16;

inline uint16_t RandomInk16(Rng& rng) {
  return Chance(rng, 15) ? 0xFFFF : static_cast<uint16_t>(rng());
}

inline void Randomise16(testing::Lut16Fixture& lut, Rng& rng) {
  // A cheap generator for the millions of node words, drawn at the tree's optimisation level.
  const uint32_t s = static_cast<uint32_t>(rng()) | 1u;
  const bool saturated = Chance(rng, 20);
  testkit::XorShiftWords(s, lut.nodes);
  if (saturated) {
    uint32_t* words = lut.nodes.data();
    for (size_t i = 0, end = lut.nodes.size(); i < end; ++i) {
      if ((words[i] & 7u) == 0) {
        words[i] = 0xFFFFFFFFu;
      }
    }
  }
  const uint32_t last = lut.LastPosition();
  const int shape = Pick(rng, 0, 2); // rising, falling, jumping
  int64_t position = shape == 1 ? last : 0;
  for (int32_t v = 0; v < 256; ++v) {
    if (shape == 0) {
      position = std::min<int64_t>(last, position + Pick(rng, 0, 2 * static_cast<int32_t>(last / 255)));
    } else if (shape == 1) {
      position = std::max<int64_t>(0, position - Pick(rng, 0, 2 * static_cast<int32_t>(last / 255)));
    } else {
      position = Pick(rng, 0, static_cast<int32_t>(last));
    }
    lut.lut->preTable[v] = static_cast<uint32_t>(position);
  }
  if (Chance(rng, 30)) {
    lut.lut->preTable[255] = last;
  }
}

struct Member16 {
  SeparationKernel kernel;
  SeparationKind kind;
  Input16 input;
  int32_t inkCount;
};

// Every member of both families' tables of one instruction set.
inline std::vector<Member16> TableMembers16(KernelIsa isa = KernelIsa::Scalar) {
  std::vector<Member16> members;
  const FamilyTablePair cmyk = SeparationTables(SeparationFamily::Cmyk16, isa);
  const FamilyTablePair rgb = SeparationTables(SeparationFamily::Rgb16, isa);
  const struct {
    KernelDispatchTable table;
    Input16 input;
    bool aux;
  } tables[] = {{cmyk.main, Input16::Cmyk, false},
                {cmyk.aux, Input16::Cmyk, true},
                {rgb.main, Input16::Rgb, false},
                {rgb.aux, Input16::Rgb, true}};
  for (const auto& t : tables) {
    for (const KernelDispatchRow* row = t.table; row->inkCount != -1; ++row) {
      if (t.aux) {
        members.push_back({row->twoRow, SeparationKind::TwoRowAux, t.input, row->inkCount});
        continue;
      }
      members.push_back({row->singleRow, SeparationKind::SingleRow, t.input, row->inkCount});
      members.push_back({row->twoRow, SeparationKind::TwoRow, t.input, row->inkCount});
      members.push_back({row->scaled, SeparationKind::Scaled, t.input, row->inkCount});
    }
  }
  return members;
}

inline uint32_t BiasedIntent16(Rng& rng) {
  static const uint32_t kCommon[] = {0, 1, 3, 4, 5, 0x101, 0x104, 0x105};
  return Chance(rng, 80) ? kCommon[Pick(rng, 0, 7)] : static_cast<uint32_t>(Pick(rng, 0, 0xFFFF));
}

// One random call: input rows, band (sentinel or random), arguments.
struct Trial16 {
  int32_t channels;
  int32_t inkCount;
  int32_t factor = 1;
  int32_t firstPixel = 0;
  int32_t endPixel = 0;
  uint32_t seed = 0;
  bool sameLut = false;
  std::unique_ptr<testing::Input16Fixture> input;
  std::unique_ptr<testing::Band16Fixture> band;

  // maxPixels: the longest row; long rows take vector members through whole chunks of steps.
  Trial16(Rng& rng, Input16 family, int32_t n, SeparationKind kind, int32_t maxPixels = 40)
      : channels(family == Input16::Cmyk ? 4 : 3), inkCount(n) {
    static const int32_t kFactors[] = {1, 2, 3, 4, 8, 0x20001};
    factor = kind == SeparationKind::Scaled && Chance(rng, 85) ? 0x20001 : kFactors[Pick(rng, 0, 5)];
    if (kind == SeparationKind::SingleRow && Chance(rng, 70)) {
      factor = 2 * Pick(rng, 1, 4);
    }
    const int32_t pixels = Pick(rng, 2, maxPixels);
    const int32_t intentOffset = Chance(rng, 20) ? 0 : Pick(rng, 1, 3);
    const int32_t size = Pick(rng, 1, 2);
    const bool oneRow = kind == SeparationKind::SingleRow ? true : Chance(rng, 30);
    input = std::make_unique<testing::Input16Fixture>(channels, pixels, size, Chance(rng, 40), oneRow, intentOffset);
    firstPixel = Pick(rng, 0, pixels);
    endPixel = Pick(rng, firstPixel, pixels);
    if (factor == 0x20001 && Chance(rng, 85)) {
      firstPixel &= ~1;
      endPixel &= ~1;
    }
    if (Chance(rng, 4)) {
      std::swap(firstPixel, endPixel); // a range the engine never passes
    }
    const uint32_t top = size == 2 ? 0xFFFF : 0xFF;
    const int32_t spread = size == 2 ? Pick(rng, 0, 4) * 2200 : Pick(rng, 0, 4) * 9;
    const bool smooth = Chance(rng, 55);
    static const uint32_t kEdges[] = {65535, 65280, 65279, 0, 256, 0x1240, 0x12FF};
    uint32_t base[4];
    for (auto& b : base) {
      b = static_cast<uint32_t>(Pick(rng, 0, static_cast<int32_t>(top)));
    }
    for (int r = 0; r < 2; ++r) {
      for (int32_t x = 0; x < pixels; ++x) {
        for (int c = 0; c < channels; ++c) {
          int64_t v = smooth ? int64_t{base[c]} + Pick(rng, -spread, spread) : Pick(rng, 0, static_cast<int32_t>(top));
          if (size == 2 && Chance(rng, 6)) {
            v = kEdges[Pick(rng, 0, 6)];
          }
          input->Set(r, c, x, static_cast<uint32_t>(std::clamp<int64_t>(v, 0, top)));
        }
        if (intentOffset > 0) {
          input->SetIntent(r, x, BiasedIntent16(rng) & top);
        }
      }
    }
    const int32_t width = std::max(1, factor == 0x20001 ? pixels / 2 : factor * pixels + (Chance(rng, 20) ? -3 : 0));
    band = std::make_unique<testing::Band16Fixture>(n, width, Chance(rng, 80));
    if (Chance(rng, 30)) {
      for (auto& sample : band->memory) {
        sample = static_cast<uint16_t>(rng());
      }
    }
    static const int32_t kNormalize[] = {0, 1, 1, 2};
    band->band.imageNormalize = kNormalize[Pick(rng, 0, 3)];
    band->band.spanStart = Pick(rng, 0, 5);
    band->band.spanEnd = Pick(rng, 5, 9);
    seed = rng();
    sameLut = Chance(rng, 25);
  }

  void RunKernel(SeparationKernel kernel, const testing::Lut16Fixture& general, const testing::Lut16Fixture& class1,
                 const uint32_t* auxTable) {
    const PreparedLut* luts[64];
    for (auto& entry : luts) {
      entry = general.lut.get();
    }
    luts[1] = sameLut ? general.lut.get() : class1.lut.get();
    input->Run(kernel, luts, auxTable, *band, seed, factor, firstPixel, endPixel);
  }

  // The same call for the model, on a copy of the band's memory.
  reference::Separation16Call ModelCall(const Member16& member, const testing::Lut16Fixture& general,
                                        const testing::Lut16Fixture& class1, const uint32_t* auxTable) {
    reference::Separation16Call call;
    call.kind = member.kind;
    call.input = member.input;
    call.inkCount = inkCount;
    call.tables[0] = {general.nodes.data(), general.lut->preTable};
    const testing::Lut16Fixture& second = sameLut ? general : class1;
    call.tables[1] = {second.nodes.data(), second.lut->preTable};
    call.auxTable = auxTable;
    call.seed = seed;
    call.pixelOffset = input->PixelOffset();
    call.elementSize = input->sampleSize;
    call.factor = factor;
    const uint8_t** table = *input->Reset();
    for (int e = 0; e < 2 * channels; ++e) {
      call.rows[e] = table[e];
    }
    call.intentRows[0] = input->intentRows[0];
    call.intentRows[1] = input->intentRows[1];
    call.intentOffset = input->intentOffset;
    call.firstPixel = firstPixel;
    call.endPixel = endPixel;
    return call;
  }

  reference::Separation16Band ModelBand(std::vector<uint16_t>& memory) const {
    const BandBuffer& b = band->band;
    reference::Separation16Band model;
    model.planes = memory.data();
    model.intents = b.attributes == nullptr
                        ? nullptr
                        : memory.data() + (static_cast<uint16_t*>(b.attributes) - band->memory.data());
    model.stride = b.stride;
    model.rowsIdentical = input->oneRow ? 1 : 0;
    model.imageNormalize = b.imageNormalize;
    model.spanStart = b.spanStart;
    model.spanEnd = b.spanEnd;
    return model;
  }
};

} // namespace halftone::agreement
