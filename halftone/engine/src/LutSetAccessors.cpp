// What the colour chain and the package writers read of a LUT set.
#include "EngineResources.h"

namespace halftone {
namespace {

const LutGridSection* ActiveGrid(const LutSet* s) {
  if (s == nullptr) return nullptr;
  const LutGridSection* g = s->mode == kLutMode8 ? &s->clut : &s->wlut;
  return g->present ? g : nullptr;
}

int32_t FirstEnd(const uint8_t* codes, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (codes[i] == 0xFF) return i;
  return count;
}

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
    point = point * g->grid + axes[a];
  }
  for (int32_t k = 0; k < g->channels; ++k) {
    if (s->mode == kLutMode8) {
      const uint8_t v = g->data[point * g->channels + k];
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

} // namespace halftone
