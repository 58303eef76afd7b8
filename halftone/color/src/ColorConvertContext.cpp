// The ink-limit route: the record pass samples every LUT node once through the first pair's
// channel, the replay pass hands each limited or derived channel its sample back.
#include "color/ColorConvertContext.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/ToneLutBuilder.h"
#include "common/ToneTables.h"

namespace color {
namespace {

// Derived inks of the calibration: its total-indexed layer tables, at their ink index.
template <typename F> void ForEachDerivedInk(const tone::ToneLutBuilder& calibration, F&& f) {
  for (const auto& layer : calibration.Layers())
    if (const auto* sum = dynamic_cast<const tone::SumLayerTable*>(layer.get())) f(*sum);
}

const tone::InkSumMap* Summation(const Context& ctx) {
  if (ctx.limiter != nullptr && ctx.limiter->map != nullptr) return ctx.limiter->map;
  return ctx.calibration != nullptr ? ctx.calibration->SumMap() : nullptr;
}

// Total of one node, the low byte of each listed channel's value indexing its amounts.
int64_t NodeTotal(const tone::InkSumMap& map, int32_t count, const int32_t* values) {
  if (values == nullptr || map.curves == nullptr) return 0;
  int64_t total = 0;
  for (int32_t i = 0; i < map.count; ++i) {
    const int32_t p = map.position[static_cast<size_t>(i)];
    if (p < 0 || p >= count || static_cast<size_t>(p) >= map.curves->amount.size()) continue;
    total += map.curves->amount[static_cast<size_t>(p)][static_cast<uint8_t>(values[p])];
  }
  return total;
}

bool PositionFits(const Context& ctx, int32_t p) {
  return p >= 0 && p < ctx.pairCount && p < kMaxSampledChannels;
}

// What the passes need before any build: pairs, every position inside them and at most 16 outputs.
TrovResult CheckInkLimitRoute(const Context& ctx) {
  if (ctx.calibration == nullptr || ctx.pairCount <= 0 || ctx.converter == nullptr ||
      ctx.converter->OutputChannels() > static_cast<uint32_t>(kMaxSampledChannels))
    return TROV_ERR_PARAM;
  if (const tone::InkSumMap* map = Summation(ctx))
    for (int32_t i = 0; i < map->count; ++i)
      if (!PositionFits(ctx, map->position[static_cast<size_t>(i)])) return TROV_ERR_PARAM;
  bool fits = true;
  ForEachDerivedInk(*ctx.calibration, [&](const tone::SumLayerTable& t) { fits = fits && PositionFits(ctx, t.inkIndex); });
  return fits ? TROV_OK : TROV_ERR_PARAM;
}

TrovResult Register(Context& ctx, int32_t position, ChannelValueCallback callback) {
  const int32_t code = CcSetItem(ctx.converter, CNV_ITEM_CALLBACK, ctx.pairs[static_cast<size_t>(position)].colourCode,
                                 8, reinterpret_cast<const void*>(callback));
  return MapConverterError(code);
}

int32_t ItemLength(Context& ctx, int32_t item, uint32_t& length) {
  length = 0;
  return CcGetItem(ctx.converter, item, &length, nullptr);
}

// Keeps a converter's builds unpacked for its lifetime, then restores the caller's setting.
class PlainBuild {
public:
  explicit PlainBuild(ColorConverter& converter) : converter_(converter) {
    uint32_t length = 1;
    if (CcGetItem(&converter_, CNV_ITEM_KEEP_UNPACKED, &length, &saved_) != CNV_OK) saved_ = 0;
    const uint8_t on = 1;
    CcSetItem(&converter_, CNV_ITEM_KEEP_UNPACKED, 0, 1, &on);
  }
  ~PlainBuild() { CcSetItem(&converter_, CNV_ITEM_KEEP_UNPACKED, 0, 1, &saved_); }
  PlainBuild(const PlainBuild&) = delete;
  PlainBuild& operator=(const PlainBuild&) = delete;

private:
  ColorConverter& converter_;
  uint8_t saved_ = 0;
};

// Reduces a node and reports whether it was reduced.
bool Reduce(tone::InkLimitTable& limiter, int32_t count, const int32_t* src, int32_t* dst) {
  const bool on = limiter.limitPercent >= 0 && limiter.map != nullptr;
  if (!on) {
    std::copy(src, src + count, dst);
    limiter.lastTotal = 0;
    return false;
  }
  const int64_t total = NodeTotal(*limiter.map, count, src);
  limiter.maxTotal = std::max(limiter.maxTotal, total);
  const bool tables = limiter.limitSet != nullptr && tone::LimitSetCount(limiter.limitSet) == limiter.map->count;
  if (total > limiter.limit && tables) {
    limiter.lastTotal = limiter.limit;
    const int32_t level = tone::PermilleAt(limiter.permille, limiter.permilleCount, total);
    int64_t reduced = 0;
    for (int32_t i = 0; i < limiter.map->count; ++i) {
      const int32_t ch = limiter.map->position[static_cast<size_t>(i)];
      if (ch < 0 || ch >= count || ch >= tone::kMaxInks) continue;
      const uint8_t v = static_cast<uint8_t>(src[ch]);
      dst[ch] = tone::LimitReducedLevel(limiter.limitSet, ch, level, v);
      reduced += tone::LimitReducedAmount(limiter.limitSet, ch, level, v);
    }
    limiter.maxLimitedTotal = std::max(limiter.maxLimitedTotal, reduced);
    return true;
  }
  limiter.lastTotal = total;
  std::copy(src, src + count, dst);
  limiter.maxLimitedTotal = std::max(limiter.maxLimitedTotal, total);
  return false;
}

int32_t RecordNode(Context& ctx, uint8_t channelCount, const int32_t* nodeValues) {
  if (nodeValues == nullptr || channelCount > kMaxSampledChannels) return 1;
  // 16-bit LUTs: the tables hold 8-bit levels; what the route writes is scaled back by 257.
  const bool wide = ctx.converter->DepthMode() == 2;
  int32_t levels[kMaxSampledChannels] = {};
  for (int c = 0; c < channelCount; ++c) levels[c] = wide ? (nodeValues[c] >> 8) & 0xFF : nodeValues[c];
  SampleRecord a, b;
  int64_t total = 0;
  if (ctx.limiter != nullptr) {
    const bool reduced = Reduce(*ctx.limiter, channelCount, levels, a.value);
    total = ctx.limiter->lastTotal;
    for (int c = 0; c < channelCount; ++c) b.value[c] = wide ? nodeValues[c] : a.value[c];
    if (wide && reduced)
      for (int32_t i = 0; i < ctx.limiter->map->count; ++i) {
        const int32_t ch = ctx.limiter->map->position[static_cast<size_t>(i)];
        if (ch >= 0 && ch < channelCount) b.value[ch] = a.value[ch] * 257;
      }
  } else {
    const tone::InkSumMap* map = Summation(ctx);
    if (map == nullptr) return 1;
    total = NodeTotal(*map, channelCount, levels);
    for (int c = 0; c < channelCount; ++c) b.value[c] = nodeValues[c];
  }
  ForEachDerivedInk(*ctx.calibration, [&](const tone::SumLayerTable& t) {
    const uint8_t v = tone::LayerByte(t.table.data(), t.Size(), total);
    b.value[t.inkIndex] = wide ? v * 257 : v;
  });
  try {
    ctx.samples.push_back(b);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  ctx.sampleCount += 1;
  return 0;
}

} // namespace

TrovResult ReduceInkValues(tone::InkLimitTable* limiter, int32_t count, const int32_t* src, int32_t* dst) {
  if (dst == nullptr) return TROV_ERR_PARAM;
  if (limiter == nullptr || src == nullptr || count < 0) return TROV_ERR_PARAM;
  Reduce(*limiter, count, src, dst);
  return TROV_OK;
}

TrovResult SetConverterParam(Context* ctx, int32_t type, int32_t length, const void* data) {
  if (ctx == nullptr || ctx->converter == nullptr) return TROV_ERR_PARAM;
  switch (type) {
  case kParamReplacementLut:
    if (data == nullptr) return TROV_ERR_PARAM_NOT_SUPPORT;
    return MapConverterError(CcSetItem(ctx->converter, CNV_ITEM_LUT, 0, length, data));
  case kParamOptionTable:
    if (data == nullptr) return TROV_OK;
    return MapConverterError(CcSetItem(ctx->converter, CNV_ITEM_TABLE, 0, length, data));
  case kParamInkCount:
    if (data == nullptr) return TROV_ERR_PARAM;
    std::memcpy(&ctx->inkCount, data, sizeof ctx->inkCount);
    return TROV_OK;
  case kParamCalibration:
    ctx->calibration = static_cast<tone::ToneLutBuilder*>(const_cast<void*>(data));
    if (ctx->calibration != nullptr) ctx->limiter = ctx->calibration->LimitTable();
    return TROV_OK;
  default: return TROV_ERR_PARAM;
  }
}

TrovResult SetInkCodePairs(Context* ctx, int32_t count, const int32_t* inkCodes, const uint8_t* colourCodes) {
  if (ctx == nullptr || count < 0 || (count > 0 && (inkCodes == nullptr || colourCodes == nullptr)))
    return TROV_ERR_PARAM;
  if (static_cast<int32_t>(ctx->pairs.size()) != count) {
    ctx->pairs.clear();
    ctx->pairs.shrink_to_fit();
    try {
      ctx->pairs.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
      ctx->pairCount = 0;
      return TROV_ERR_MEMORY;
    }
  }
  ctx->pairCount = count;
  for (int32_t i = 0; i < count; ++i) ctx->pairs[static_cast<size_t>(i)] = InkCodePair{inkCodes[i], colourCodes[i]};
  return TROV_OK;
}

int32_t ConverterValueCallback(uint8_t colourCode, uint8_t channelCount, const uint8_t* channelCodes,
                               int32_t* nodeValues, int32_t* value, void* userData) {
  int32_t answer = *value;
  if (LookupConverterValue(static_cast<Context*>(userData), colourCode, channelCount, channelCodes, nodeValues,
                           &answer) != 0)
    return 1;
  *value = answer;
  return 0;
}

int32_t LookupConverterValue(Context* ctx, uint8_t colourCode, uint8_t channelCount, const uint8_t* channelCodes,
                             const int32_t* nodeValues, int32_t* value) {
  if (ctx == nullptr || channelCodes == nullptr || value == nullptr) return 1;
  int32_t i = -1;
  for (int32_t k = 0; k < channelCount; ++k)
    if (channelCodes[k] == colourCode) {
      i = k;
      break;
    }
  if (ctx->calibration == nullptr) {
    if (i >= 0 && nodeValues != nullptr) *value = nodeValues[i];
    return 0;
  }
  if (ctx->recording == 0) {
    if (i < 0) return 0;
    // A channel past the pairs has no cursor.
    if (i >= static_cast<int32_t>(ctx->cursors.size()) || i >= kMaxSampledChannels) return 1;
    int32_t& cursor = ctx->cursors[static_cast<size_t>(i)];
    if (cursor < 0 || static_cast<size_t>(cursor) >= ctx->samples.size()) return 1;
    *value = ctx->samples[static_cast<size_t>(cursor)].value[i];
    cursor += 1;
    return 0;
  }
  if (RecordNode(*ctx, channelCount, nodeValues) != 0) return 1;
  if (i >= 0) *value = nodeValues[i];
  return 0;
}

TrovResult RefreshConverterData(Context* ctx) {
  if (ctx == nullptr || ctx->converter == nullptr) return TROV_ERR_PARAM;
  uint32_t length = 0;
  if (ItemLength(*ctx, CNV_ITEM_CONVERTED, length) != CNV_OK || length == 0) return TROV_OK;
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length]);
  if (!copy) return TROV_ERR_MEMORY;
  if (const int32_t e = CcGetItem(ctx->converter, CNV_ITEM_CONVERTED, &length, copy.get()); e != CNV_OK)
    return MapConverterError(e);
  return MapConverterError(CcSetItem(ctx->converter, CNV_ITEM_LUT, 0, static_cast<int32_t>(length), copy.get()));
}

TrovResult RunConverterReplayPass(Context* ctx) {
  if (ctx == nullptr || ctx->calibration == nullptr || ctx->converter == nullptr) return TROV_ERR_PARAM;
  if (static_cast<int32_t>(ctx->samples.size()) < ctx->sampleCount) return TROV_ERR_INTERNAL;
  try {
    ctx->cursors.assign(static_cast<size_t>(ctx->pairCount), 0);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  ctx->recording = 0;
  ctx->valueCallback = ConverterValueCallback;
  if (const TrovResult r = RefreshConverterData(ctx); r != TROV_OK) return r;
  std::vector<int32_t> positions;
  if (ctx->limiter != nullptr && ctx->limiter->map != nullptr)
    positions.insert(positions.end(), ctx->limiter->map->position.begin(), ctx->limiter->map->position.end());
  ForEachDerivedInk(*ctx->calibration, [&](const tone::SumLayerTable& t) { positions.push_back(t.inkIndex); });
  for (int32_t p : positions)
    if (const TrovResult r = Register(*ctx, p, ctx->valueCallback); r != TROV_OK) return r;
  if (const int32_t e = CcBuild(ctx->converter, kBuildCallbackRoute); e != CNV_OK) return MapConverterError(e);
  for (int32_t p : positions)
    if (const TrovResult r = Register(*ctx, p, nullptr); r != TROV_OK) return r;
  return TROV_OK;
}

TrovResult RunConverterRecordPass(Context* ctx, uint32_t* size) {
  if (ctx == nullptr || size == nullptr) return TROV_ERR_PARAM;
  if (const TrovResult r = CheckInkLimitRoute(*ctx); r != TROV_OK) return r;
  ctx->recording = 1;
  ctx->samples.clear();
  ctx->sampleCount = 0;
  if (const TrovResult r = RefreshConverterData(ctx); r != TROV_OK) return r;
  ctx->valueCallback = ConverterValueCallback;
  if (const TrovResult r = Register(*ctx, 0, ctx->valueCallback); r != TROV_OK) return r;
  {
    // This build's block only feeds the replay pass, which would unpack it at once.
    const PlainBuild plain(*ctx->converter);
    if (const int32_t e = CcBuild(ctx->converter, kBuildCallbackRoute); e != CNV_OK) return MapConverterError(e);
  }
  if (const TrovResult r = Register(*ctx, 0, nullptr); r != TROV_OK) return r;
  ctx->recording = 0;
  if (const TrovResult r = RunConverterReplayPass(ctx); r != TROV_OK) return r;
  uint32_t length = 0;
  if (const int32_t e = ItemLength(*ctx, CNV_ITEM_CONVERTED, length); e != CNV_OK) return MapConverterError(e);
  *size = length;
  return TROV_OK;
}

TrovResult GetConvertedData(Context* ctx, uint32_t* size, void* buffer) {
  if (ctx == nullptr || ctx->converter == nullptr || size == nullptr) return TROV_ERR_PARAM;
  if (buffer == nullptr) {
    *size = 0;
    uint32_t length = 0;
    if (ItemLength(*ctx, CNV_ITEM_TABLE, length) == CNV_OK) {
      if (ItemLength(*ctx, CNV_ITEM_TABLE, length) != CNV_OK) return TROV_ERR_PARAM;
      if (const int32_t e = CcBuild(ctx->converter, kBuildProfileRoute); e != CNV_OK) return MapConverterError(e);
      if (const int32_t e = ItemLength(*ctx, CNV_ITEM_CONVERTED, length); e != CNV_OK) return MapConverterError(e);
      *size = length;
    }
    if (ctx->calibration != nullptr) return RunConverterRecordPass(ctx, size);
    return TROV_OK;
  }
  uint32_t length = 0;
  if (ItemLength(*ctx, CNV_ITEM_CONVERTED, length) == CNV_OK && length == *size)
    return MapConverterError(CcGetItem(ctx->converter, CNV_ITEM_CONVERTED, size, buffer));
  return MapConverterError(CcGetItem(ctx->converter, CNV_ITEM_LUT, size, buffer));
}

} // namespace color
