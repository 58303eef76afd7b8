// Engine module 9: filling the pattern buffers, by pattern type, then the fixed pair and the
// composite that holds the kind-1 patterns and the fixed pair, with their variants.
#include <algorithm>
#include <cstring>

#include "MaskState.h"
#include "PositiveRemainder.h"
#include "WeaveCodes.h"

namespace weave {

namespace mc = maskcode;

namespace {

// Fills pattern rows in buffers that must already be sized for them. BuildMaskPatterns walks the
// first three groups, hands each descriptor that owns its data to one of three row builders, and
// each builder ends by adding the complement half of a doubled pattern. The fixed pair is filled
// next, and the composite comes last because it copies rows out of the finished buffers. The first
// code other than kOk ends the run and leaves the remaining buffers unfilled.
constexpr int32_t kChunkBytes = 64;

uint8_t* RowOf(MaskBuffer& b, int64_t row) { return b.data + row * b.width; }

// Rows height .. 2 x height - 1 of a doubled pattern are the complements of the first half;
// its duty values are 256 minus the first half's.
void DoubleSecondHalf(const MaskDescriptor& d, MaskBuffer& b, bool repeatExtra) {
  // A doubled pattern needs room for 2 x height rows in the data and in the duty and extra arrays
  // present. A duty of 8 becomes 248, and 0 becomes 256, which no longer fits a byte.
  if (!d.doubled) return;
  for (int64_t r = 0; r < d.height; ++r) {
    const uint8_t* from = RowOf(b, r);
    uint8_t* to = RowOf(b, r + d.height);
    for (int32_t i = 0; i < b.width; ++i) to[i] = static_cast<uint8_t>(~from[i]);
    if (b.duty != nullptr) b.duty[r + d.height] = static_cast<int16_t>(256 - b.duty[r]);
    if (b.extra != nullptr && repeatExtra) b.extra[r + d.height] = b.extra[r];
  }
}

// Expects n in 0..63; zero is handled apart because shifting a 64-bit value by 64 is undefined.
uint64_t RotateRight(uint64_t v, int32_t n) { return n == 0 ? v : (v >> n) | (v << (64 - n)); }

// Types 101 and 102: each row rotates its seed chunk by chunk by the offset list; the phase
// advances nine steps per row and restarts when the phase key changes.
uint32_t BuildSeedRows(const MaskDescriptor& d, MaskBuffer& b) {
  const auto& data = *static_cast<const MaskDataPairs*>(d.data->record);
  if (data.values_2 == nullptr || data.count_2 < 1) return mc::kNoOffsets;
  const int32_t factor = d.type == 102 ? 2 : 1;
  int32_t e = 0;
  uint8_t chunk[kChunkBytes];
  for (int64_t a = 0; a < d.height; ++a) {
    const uint8_t* spec = d.rowTable + a * 3;
    const uint8_t g = spec[0], key = spec[1], invert = spec[2];
    // The first row is tested before the key comparison, so the table is not read ahead of its
    // start.
    if (a == 0 || key != d.rowTable[(a - 1) * 3 + 1]) e = 0;
    // The seed's two values are read unchecked otherwise.
    if (int64_t{2} * g + 1 >= data.count || data.values == nullptr) return mc::kSeedIndex;
    // Going through uint32_t zero-extends the low word, so a negative value cannot overwrite the
    // high half with sign bits.
    uint64_t value = (uint64_t{static_cast<uint32_t>(data.values[2 * g])} << 32) | static_cast<uint32_t>(data.values[2 * g + 1]);
    for (int j = 0; j < 8; ++j) {
      if (e >= data.count_2) e = 0;
      const int32_t offset = static_cast<int16_t>(data.values_2[e]);
      // The rotations accumulate: each chunk turns the previous chunk's value, not the seed.
      // Offset 3 with key 2 turns by 5 bits for type 101 and by 10 for type 102.
      value = RotateRight(value, PositiveRemainder((int64_t{offset} + key) * factor, 64));
      for (int k = 0; k < 8; ++k) {
        const auto byte = static_cast<uint8_t>(value >> (56 - 8 * k));
        chunk[j * 8 + k] = invert == 1 ? static_cast<uint8_t>(~byte) : byte;
      }
      ++e;
    }
    // Eight chunks used eight offsets; this extra step is the ninth. With four offsets, row 0 uses
    // 0..3 twice, wraps to 0 here and row 1 starts at 1.
    if (e >= data.count_2) e = 0;
    ++e;
    uint8_t* row = RowOf(b, a);
    for (int32_t i = 0; i < b.width; ++i) row[i] = chunk[i % kChunkBytes];
    if (b.duty != nullptr) {
      // The duty follows from the seed index, not from counting bits: g = 0 gives 8, or 248 when
      // inverted.
      const int32_t duty = (g + 1) * 8;
      b.duty[a] = static_cast<int16_t>(invert == 1 ? 256 - duty : duty);
    }
  }
  DoubleSecondHalf(d, b, false);
  return kOk;
}

// Types 201 and 202: a dot is set where the matrix threshold lies within the row's bounds.
uint32_t BuildThresholdRows(const MaskDescriptor& d, MaskBuffer& b, bool twoBits) {
  const auto& m = *static_cast<const MaskDataMatrix*>(d.data->record);
  if (m.thresholds == nullptr || m.thresholds_per_row < 1 || m.matrix_rows < 1) return mc::kNoMatrix;
  const DotSpecB& spec = *d.pattern->dots_b;
  int64_t phaseSum = 0;
  // Each pair is a run length and the matrix row that run starts at. The sum is the period, so it
  // must be positive before it can serve as a divisor.
  for (uint16_t i = 0; spec.pairs != nullptr && i < spec.pair_count; ++i) phaseSum += spec.pairs[i].first;
  const bool phased = spec.pairs != nullptr && spec.pair_count > 0;
  if (phased && phaseSum <= 0) return mc::kPhaseSum;
  auto matrixRow = [&](int64_t a, int32_t& row) -> uint32_t {
    if (!phased) {
      row = PositiveRemainder(a, m.matrix_rows);
      return kOk;
    }
    const int64_t at = PositiveRemainder(a, phaseSum);
    int64_t start = 0;
    for (uint16_t i = 0; i < spec.pair_count; ++i) {
      if (at >= start && at <= start + spec.pairs[i].first - 1) {
        // With pairs (4, 0) and (4, 10) the period is 8; row 13 falls at 5, one into the second
        // run, and takes matrix row 11.
        row = PositiveRemainder(int64_t{spec.pairs[i].second} + at - start, m.matrix_rows);
        return kOk;
      }
      start += spec.pairs[i].first;
    }
    return mc::kPhaseNotFound;
  };
  const int32_t dotBits = twoBits ? 2 : 1;
  const uint8_t dot = twoBits ? 0x3 : 0x1;
  for (int64_t a = 0; a < d.height; ++a) {
    const uint8_t low = d.rowTable[a * 2], high = d.rowTable[a * 2 + 1];
    int32_t lo = low, hi = high;
    int64_t source = a;
    if (d.type == 201) {
      // Past the middle, type 201 mirrors both the matrix row and the bounds: table values 0 and
      // 100 select thresholds 155..255 here, against 0..99 in the first half, where the upper
      // bound is exclusive. Type 202 uses its bounds as stored, both inclusive.
      if (a > d.height / 2) {
        source = d.height - a;
        lo = 255 - high;
        hi = 255 - low;
      } else {
        hi = high == 0 ? 0 : high - 1;
      }
    }
    int32_t mr = 0;
    if (uint32_t code = matrixRow(source, mr)) return code;
    uint8_t* row = RowOf(b, a);
    int32_t t = 0;
    for (int32_t i = 0; i < b.width; ++i) {
      uint8_t byte = 0;
      // The leftmost dot takes the highest bits: shifts 7 down to 0 for one bit per dot, or 6, 4,
      // 2, 0 for two.
      for (int32_t bit = 8 - dotBits; bit >= 0; bit -= dotBits) {
        const uint8_t threshold = m.thresholds[int64_t{mr} * m.thresholds_per_row + t];
        if (lo <= threshold && threshold <= hi) byte |= static_cast<uint8_t>(dot << bit);
        // The threshold position carries on across byte borders, so a matrix row need not fill
        // whole bytes. A positive step shifts each repeat to another matrix row: from row 14 of
        // 16, a step of 5 leads to row 3.
        if (++t == m.thresholds_per_row) {
          t = 0;
          if (spec.dot_spec_value > 0) mr = PositiveRemainder(int64_t{mr} + spec.dot_spec_value, m.matrix_rows);
        }
      }
      row[i] = byte;
    }
    // Counted from the table values, both ends included: 10..20 gives 11, and high below low gives
    // 0.
    if (b.duty != nullptr) b.duty[a] = static_cast<int16_t>(high >= low ? high - low + 1 : 0);
  }
  DoubleSecondHalf(d, b, false);
  return kOk;
}

// Two bits per dot: a nibble's bit b becomes bits 2b and 2b + 1 (0xA5 gives 0xCC 0x33).
uint8_t DoubledNibble(uint8_t nibble) {
  uint8_t out = 0;
  for (int bit = 0; bit < 4; ++bit) {
    if ((nibble >> bit) & 1) out |= static_cast<uint8_t>(3u << (2 * bit));
  }
  return out;
}

// Type 301: stored rows, repeated across the width; with two bits per dot every bit doubled.
// The stored row is read cyclically in both cases.
uint32_t BuildStoredRows(const MaskDescriptor& d, MaskBuffer& b, bool twoBits) {
  const auto& p = *static_cast<const MaskDataPlanes*>(d.data->record);
  if (p.plane == nullptr || p.rows < 1 || p.columns < 1) return mc::kNoRowData;
  const int32_t a = p.rows;
  for (int64_t i = 0; i < d.height; ++i) {
    // Here p.rows is the byte length of one stored row and p.columns the number of stored rows.
    const uint8_t* src = p.plane + PositiveRemainder(i, p.columns) * int64_t{a};
    uint8_t* row = RowOf(b, i);
    if (!twoBits) {
      for (int32_t k = 0; k < b.width; ++k) row[k] = src[k % a];
    } else {
      for (int32_t k = 0; k < b.width; ++k) {
        // Each stored byte spreads over two output bytes, high nibble first, so the row repeats
        // every 2 x a bytes.
        const uint8_t s = src[(k / 2) % a];
        row[k] = DoubledNibble(k % 2 == 0 ? static_cast<uint8_t>(s >> 4) : static_cast<uint8_t>(s & 0xF));
      }
    }
    const int32_t at = PositiveRemainder(i, p.columns);
    // Zero stays zero and other values gain one, so 255 becomes 256. The extra value below instead
    // loses one, with zero kept from going negative.
    if (b.duty != nullptr && p.extra_1 != nullptr) b.duty[i] = static_cast<int16_t>(p.extra_1[at] != 0 ? p.extra_1[at] + 1 : 0);
    if (b.extra != nullptr && p.extra_2 != nullptr) b.extra[i] = static_cast<uint8_t>(p.extra_2[at] != 0 ? p.extra_2[at] - 1 : 0);
  }
  DoubleSecondHalf(d, b, true);
  return kOk;
}

void BuildComposite(WeaveMasksState& s) {
  // The composite sits in group 0 right behind the kind-0 buffers.
  MaskBuffer& composite = s.groups[0].list.buffers[s.kind0Count];
  const int32_t W = composite.width;
  const MaskBuffer* firstKind2 = s.hasKind2 ? &s.groups[2].list.buffers[0] : nullptr;
  for (int k : {1, 3}) {
    MaskGroupState& g = s.groups[k];
    for (uint16_t i = 0; i < g.count; ++i) {
      const MaskLayoutEntry& e = g.layout[i];
      MaskBuffer& source = g.list.buffers[i];
      for (int32_t r = 0; r < e.rows; ++r) {
        const uint8_t* from = RowOf(source, r);
        uint8_t* first = RowOf(composite, e.first[0] + r);
        for (int32_t x = 0; x < W; ++x) first[x] = from[x % source.width];
        if (firstKind2 == nullptr) continue;
        uint8_t* second = RowOf(composite, e.first[1] + r);
        uint8_t* third = RowOf(composite, e.first[2] + r);
        for (int32_t x = 0; x < W; ++x) {
          // Only the first row of the kind-2 buffer serves as the mask, repeated across the width.
          const uint8_t m = firstKind2->data[x % firstKind2->width];
          // The mask splits the row into two parts that together restore it: 0xF0 with mask 0xCC
          // gives 0xC0 and 0x30.
          second[x] = first[x] & m;
          third[x] = first[x] & static_cast<uint8_t>(~m);
        }
      }
    }
  }
  // The second half is a plain copy, not a complement, and must follow the loops so that it picks
  // up every row.
  std::memcpy(RowOf(composite, s.compositeHalfRows), composite.data, size_t(s.compositeHalfRows) * size_t(W));
}

} // namespace

uint32_t BuildMaskPatterns(WeaveMasksState& s) {
  for (int k = 0; k < 3; ++k) {
    MaskGroupState& g = s.groups[k];
    // Group 0 stops at kind0Count because the buffer at that index is the composite, built
    // separately below.
    const uint16_t own = k == 0 ? s.kind0Count : g.count;
    for (uint16_t i = 0; i < own; ++i) {
      const MaskDescriptor& d = g.descriptors[i];
      if (!d.ownsData) continue;
      MaskBuffer& b = g.list.buffers[i];
      uint32_t code = kOk;
      switch (d.type) {
        case 101:
        case 102: code = BuildSeedRows(d, b); break;
        case 201:
        case 202: code = BuildThresholdRows(d, b, s.twoBits != 0); break;
        default: code = BuildStoredRows(d, b, s.twoBits != 0); break;
      }
      if (code != kOk) return code;
    }
  }
  // Each of the pair is a single row, one with all bits clear and one with all set.
  if (s.groups[3].count == 2) {
    std::fill(s.groups[3].list.buffers[0].data, s.groups[3].list.buffers[0].data + kFixedPairWidth, uint8_t{0x00});
    std::fill(s.groups[3].list.buffers[1].data, s.groups[3].list.buffers[1].data + kFixedPairWidth, uint8_t{0xFF});
  }
  if (s.hasKind1) BuildComposite(s);
  return kOk;
}

} // namespace weave
