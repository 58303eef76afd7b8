// What the colour chain and the package writers read of a LUT set.
#include "EngineResources.h"

namespace halftone {
namespace {

// Reads grid nodes, curve points, egry rows and toning curves out of a parsed LutSet, allocating
// nothing. The grid and curve readers follow the set's mode: kLutMode8 takes the byte sections
// clut and mlut, another mode the 16-bit wlut and wmlt, stored low byte first. A null set, an
// absent section or an index out of range gives -1. The fetches write one entry per channel, so
// the caller's array must have room for them.
const LutGridSection* ActiveGrid(const LutSet* s) {
  if (s == nullptr) return nullptr;
  const LutGridSection* g = s->mode == kLutMode8 ? &s->clut : &s->wlut;
  return g->present ? g : nullptr;
}

// Codes 1, 2, 0xFF, 3 give 2: whatever follows the first 0xFF is not counted.
int32_t FirstEnd(const uint8_t* codes, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (codes[i] == 0xFF) return i;
  return count;
}

// With channel 1 of three, type 1 turns 5, 6, 7 into 5, 0, 7 and type 2 turns it into 0, 6, 0.
// Another type leaves the values as read.
void ApplyFetchType(int16_t* out, int32_t channels, int32_t fetchType, int32_t channel) {
  for (int32_t k = 0; k < channels; ++k) {
    if (fetchType == 2 && k != channel) out[k] = 0;
    if (fetchType == 1 && k == channel) out[k] = 0;
  }
}

} // namespace

int32_t LutOutputChannelCount(const LutSet* s) {
  const LutGridSection* g = ActiveGrid(s);
  return g != nullptr ? FirstEnd(g->channelCodes, g->channels) : -1;
}

int32_t LutGridValue(const LutSet* s, int32_t i) {
  const LutGridSection* g = ActiveGrid(s);
  if (g == nullptr || i < 0 || i >= g->grid) return -1;
  return s->mode == kLutMode8 ? g->gridTable[i] : g->gridTable[2 * i] | g->gridTable[2 * i + 1] << 8;
}

int32_t LutFetchPoint(const LutSet* s, const int32_t* axes, int32_t dimension, int32_t fetchType, int32_t channel,
                      const int32_t* const* curves, int16_t* out) {
  const LutGridSection* g = ActiveGrid(s);
  if (g == nullptr || axes == nullptr || out == nullptr || dimension != g->dimension) return -1;
  int64_t point = 0;
  for (int32_t a = 0; a < dimension; ++a) {
    if (axes[a] < 0 || axes[a] >= g->grid) return -1;
    // The last axis varies fastest: on a grid of 17, axes 1, 2, 3 give (1 * 17 + 2) * 17 + 3 =
    // 326.
    point = point * g->grid + axes[a];
  }
  for (int32_t k = 0; k < g->channels; ++k) {
    if (s->mode == kLutMode8) {
      const uint8_t v = g->data[point * g->channels + k];
      // The stored byte is the index, so a curve needs 256 entries. Results above 32767 come out
      // negative in int16_t: 65280 is held as -256.
      out[k] = static_cast<int16_t>(curves != nullptr && curves[k] != nullptr ? curves[k][v] & 0xFFFF : v);
    } else {
      const uint8_t* p = g->data + 2 * (point * g->channels + k);
      out[k] = static_cast<int16_t>(p[0] | p[1] << 8);
    }
  }
  ApplyFetchType(out, g->channels, fetchType, channel);
  return 0;
}

int32_t LutCurveValue(const LutSet* s, int32_t i) {
  if (s == nullptr) return -1;
  const LutCurveSection& c = s->mode == kLutMode8 ? s->mlut : s->wmlt;
  if (!c.present || i < 0 || i >= c.points) return -1;
  return s->mode == kLutMode8 ? c.pointTable[i] : c.pointTable[2 * i] | c.pointTable[2 * i + 1] << 8;
}

int32_t EgryFetchRow(const LutSet* s, int32_t row, int32_t fetchType, int32_t channel, int16_t* out) {
  if (s == nullptr || !s->egry.present || out == nullptr || row < 0 || row >= s->egry.rows) return -1;
  const EgrySection& e = s->egry;
  for (int32_t k = 0; k < e.channels; ++k) {
    const uint8_t* p = e.data + 2 * (int64_t{row} * e.channels + k);
    out[k] = static_cast<int16_t>(p[0] | p[1] << 8);
  }
  ApplyFetchType(out, e.channels, fetchType, channel);
  return 0;
}

int32_t ToningChannelCount(const LutSet* s) {
  if (s == nullptr || !s->abwp.present) return -1;
  return FirstEnd(s->abwp.channelCodes, s->abwp.channels);
}

int32_t ToningCurves(const LutSet* s, int32_t x[3][6], int32_t values[3][6]) {
  if (s == nullptr || !s->abwp.present || !s->ctcn.present || x == nullptr || values == nullptr) return -1;
  const AbwpSection& a = s->abwp;
  const CtcnSection& c = s->ctcn;
  auto hasChannel = [&](int32_t code) {
    for (int32_t i = 0; i < a.channels; ++i)
      if (a.channelCodes[i] == code) return true;
    return false;
  };
  const bool four = hasChannel(4), five = hasChannel(5);
  // Codes 4 and 5 stand in for 1 and 2 only as a pair; one without the other is refused.
  if (four != five) return -1;
  const int32_t codes[3] = {four ? 4 : 1, four ? 5 : 2, 3};
  auto i16 = [](const uint8_t* p, int32_t i) { return static_cast<int32_t>(static_cast<int16_t>(p[2 * i] | p[2 * i + 1] << 8)); };
  for (int32_t axis = 0; axis < 3; ++axis) {
    int32_t entry = -1;
    for (int32_t i = 0; i < c.count && entry < 0; ++i)
      if (c.codes[i] == codes[axis]) entry = i;
    // Axes before the missing one are already written, so the outputs count only when 0 is
    // returned.
    if (entry < 0) return -1;
    const uint8_t* p = c.points + 8 * entry;
    const uint8_t* v = c.values + 12 * entry;
    // Stored values 0 and 1 belong to the fixed ends 75 and -75, and value k + 2 belongs to stored
    // point k. The six pairs are not sorted by x: the ends come last.
    const int32_t px[6] = {i16(p, 2), i16(p, 0), i16(p, 3), i16(p, 1), -75, 75};
    const int32_t py[6] = {i16(v, 4), i16(v, 2), i16(v, 5), i16(v, 3), i16(v, 1), i16(v, 0)};
    for (int32_t k = 0; k < 6; ++k) {
      x[axis][k] = px[k];
      values[axis][k] = py[k];
    }
  }
  return 0;
}

} // namespace halftone
