#pragma once
// Random calls for the threshold families: the separation trials plus threshold words that
// trigger in a part of the blocks (or never, or always), runs of equal pixels broken by edge
// blocks, auxiliary pixels and class changes, and the model's run of the same call.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "SepCmyk8ThreshTables.h"
#include "SeparationTrials.h"

namespace halftone::agreement {

// Every member of the four threshold tables, read from the tables themselves.
inline std::vector<Member> ThreshTableMembers() {
  std::vector<Member> members;
  const struct {
    KernelDispatchTable table;
    bool blank;
    bool aux;
  } tables[] = {{kSepCmyk8ThreshMainTable, false, false},
                {kSepCmyk8ThreshAuxTable, false, true},
                {kSepCmyk8ThreshBlankMainTable, true, false},
                {kSepCmyk8ThreshBlankAuxTable, true, true}};
  for (const auto& t : tables) {
    for (const KernelDispatchRow* row = t.table; row->inkCount != -1; ++row) {
      if (t.aux) {
        members.push_back({row->twoRow, SeparationKind::TwoRowAux, t.blank, row->inkCount});
        continue;
      }
      members.push_back({row->singleRow, SeparationKind::SingleRow, t.blank, row->inkCount});
      members.push_back({row->twoRow, SeparationKind::TwoRow, t.blank, row->inkCount});
      if (row->scaled != &KernelNoOp) {
        members.push_back({row->scaled, SeparationKind::Scaled, t.blank, row->inkCount});
      }
    }
  }
  return members;
}

// Random LUT bytes average near 127 over four samples: 10..100 triggers in up to ~25 % of the
// evaluations per ink; 0 never; a negative word or 255 nearly always.
inline int32_t RandomThreshold(Rng& rng) {
  const int32_t r = Pick(rng, 0, 99);
  if (r < 12) {
    return 0;
  }
  if (r < 18) {
    return -Pick(rng, 1, 1 << 30);
  }
  if (r < 22) {
    return Chance(rng, 50) ? 255 : Pick(rng, 256, 1 << 20);
  }
  return Pick(rng, 10, 100);
}

// Threshold words of one class: ink 0 and ink 2 as above, every other position random (they
// must have no effect).
inline void RandomThresholds(testing::LutFixture& lut, Rng& rng) {
  for (int32_t p = 0; p < kInkThresholdCount; ++p) {
    lut.lut->inkThresholds[p] = p == 0 || p == 2 ? RandomThreshold(rng) : (Chance(rng, 50) ? 0 : Pick(rng, -5, 255));
  }
}

// Rewrites the trial's input as runs of equal pixels (both rows alike, or row 1 off by +1/-1 so
// that blocks are smooth but not uniform), broken by single odd pixels (edge blocks), auxiliary
// pixels, class changes and new runs, some of them all zero.
inline void ShapeRuns(Trial& trial, Rng& rng) {
  testing::InputFixture& in = *trial.input;
  const int32_t variant = Pick(rng, 0, 3); // 0, 1: equal rows; 2: row 1 +1/-1; 3: row 1 random +-2
  uint8_t value[4] = {};
  uint8_t attribute = 0;
  const auto freshRun = [&] {
    const bool zero = Chance(rng, 15);
    for (auto& v : value) {
      v = zero ? 0 : static_cast<uint8_t>(Pick(rng, 2, 253));
    }
  };
  static const uint8_t kAttributes[] = {0, 1, 0, 1, 5, 0x10, 0x41, 2, 3};
  freshRun();
  for (int32_t x = 0; x < in.width; ++x) {
    const int32_t r = Pick(rng, 0, 99);
    if (r < 10) {
      freshRun();
    } else if (r < 16) {
      attribute = kAttributes[Pick(rng, 0, 8)];
    }
    const bool breaker = Chance(rng, 7);
    const uint8_t pixelAttribute = Chance(rng, 5) ? static_cast<uint8_t>(attribute | 0x04) : attribute;
    for (int c = 0; c < 4; ++c) {
      const uint8_t top = breaker ? static_cast<uint8_t>(Pick(rng, 0, 255)) : value[c];
      int32_t bottom = top;
      if (variant == 2) {
        bottom = top + ((x & 1) ? -1 : 1);
      } else if (variant == 3) {
        bottom = top + Pick(rng, -2, 2);
      }
      in.Set(0, c, x, top, static_cast<uint8_t>(rng()));
      in.Set(1, c, x, static_cast<uint8_t>(std::clamp(bottom, 0, 255)), static_cast<uint8_t>(rng()));
    }
    if (in.attributeStride > 0) {
      in.SetAttribute(0, x, pixelAttribute);
      in.SetAttribute(1, x, Chance(rng, 4) ? static_cast<uint8_t>(pixelAttribute ^ 1) : pixelAttribute);
    }
  }
}

inline reference::SeparationTables ModelTables(const testing::LutFixture& lut) {
  return {lut.nodes.data(), lut.lut->preTable, reinterpret_cast<const uint32_t*>(lut.lut->doubleGammaCurve),
          reinterpret_cast<const uint32_t*>(lut.lut->inverseDoubleGammaCurve), lut.lut->inkThresholds};
}

// The model's answer to the trial's call: band bytes, span and row table.
struct ModelRun {
  std::vector<uint8_t> memory;
  reference::SeparationBand band;
  reference::SeparationCall call;

  ModelRun(const Member& member, bool thresholdRule, Trial& trial, const testing::LutFixture& general,
           const testing::LutFixture& class1, const uint32_t* auxTable)
      : memory(trial.band->memory) {
    const BandBuffer& b = trial.band->band;
    band.planes = memory.data();
    band.attributes = b.attributes == nullptr
                          ? nullptr
                          : memory.data() + (static_cast<uint8_t*>(b.attributes) - trial.band->memory.data());
    band.stride = b.stride;
    band.rowsIdentical = trial.input->oneRow ? 1 : 0;
    band.pairMean = b.halfWidthEdge;
    band.blankInk = b.ink10Index;
    band.spanStart = b.spanStart;
    band.spanEnd = b.spanEnd;
    call.kind = member.kind;
    call.blankRule = member.blank;
    call.thresholdRule = thresholdRule;
    call.inkCount = member.inkCount;
    call.tables[0] = ModelTables(general);
    call.tables[1] = ModelTables(trial.sameLut ? general : class1);
    call.auxTable = auxTable;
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
    reference::Separate(call, band);
  }
};

} // namespace halftone::agreement
