// BuildToningTable and BuildToningChain: the container's toning records checked against the ink
// set and handed on as the toning chain.
#include <algorithm>

#include "Toning.h"

namespace halftone {
namespace {

constexpr int32_t kRampEntries = 64;

// Little-endian, low byte first: bytes 0 and 255 read as 65280.
int32_t U16(const uint8_t* p, int64_t i) { return p[2 * i] | p[2 * i + 1] << 8; }

} // namespace

ToningTable* BuildToningTable(const LutSet* set, const InkSet* inkSet, EnginePool* pool) {
  if (set == nullptr || inkSet == nullptr || inkSet->inkList == nullptr || !set->abwp.present || !set->ctcn.present)
    return nullptr;
  const AbwpSection& a = set->abwp;
  const InkCodeList& inks = *inkSet->inkList;
  const int32_t channels = ToningChannelCount(set);
  if (channels < 1 || channels > kMaxInks || channels != inks.count) return nullptr;
  if (a.fullScale != kToningFullScale || a.rows < 1 || a.rows > kToningMaxRows) return nullptr;
  int32_t codeChannel[5] = {-1, -1, -1, -1, -1};
  for (int32_t k = 0; k < channels; ++k) {
    // Codes must agree position by position, because the values are later addressed by channel
    // index alone.
    if (a.channelCodes[k] != inks.codes[k]) return nullptr;
    const int32_t code = a.channelCodes[k];
    // If a code occurs twice, its first channel is the one kept.
    if (code >= 1 && code <= 5 && codeChannel[code - 1] < 0) codeChannel[code - 1] = k;
  }
  // Codes 4 and 5 must be both present or both absent.
  if ((codeChannel[3] < 0) != (codeChannel[4] < 0)) return nullptr;
  auto* t = static_cast<ToningTable*>(PoolAlloc(pool, sizeof(ToningTable)));
  if (t == nullptr) return nullptr;
  // Rows and channels were bounded above, which keeps this size small. The values get their own
  // block so that they can outlive the table in BuildToningChain.
  t->values = static_cast<int32_t*>(PoolAlloc(pool, static_cast<uint32_t>(a.rows * channels * sizeof(int32_t))));
  if (t->values == nullptr) {
    PoolFree(pool, t);
    return nullptr;
  }
  t->rows = a.rows;
  t->channels = channels;
  t->one = 1;
  t->gamma = a.gamma;
  // LimitInk takes the -1 as no limit.
  t->inkLimit = set->inkd >= 1 ? set->inkd : -1;
  t->fullScale = kToningFullScale;
  t->curveType = set->ctcn.curveType >= 0 ? set->ctcn.curveType : -1;
  // The axis curves need entries for codes 3 and (1, 2) or (4, 5); without them no tint can run.
  t->curvePoints = ToningCurves(set, t->curveX, t->curveValue) == 0 ? 4 : 0;
  std::copy(codeChannel, codeChannel + 5, t->codeChannel);
  std::fill(std::begin(t->levels), std::end(t->levels), -1);
  for (int32_t r = 0; r < a.rows; ++r) {
    t->levels[r] = a.levelTable[r];
    // The source row stride is the section's own channel count, while the destination is packed by
    // the checked count.
    for (int32_t k = 0; k < channels; ++k) t->values[r * channels + k] = U16(a.data, int64_t{r} * a.channels + k);
  }
  return t;
}

// Frees the values as well, so it must not be called once a chain has taken them over.
void FreeToningTable(ToningTable* table, EnginePool* pool) {
  if (table == nullptr) return;
  PoolFree(pool, table->values);
  PoolFree(pool, table);
}

ToningChain* BuildToningChain(const LutSet* set, int32_t /*lutKind: toning sets are of kind 1*/,
                              const ColorConversion& conversion, const ChainStageRecord* stage,
                              const AbwpAdjust* adjust, const InkSet* inkSet, EnginePool* pool) {
  if (stage == nullptr || (stage->elementSize != 1 && stage->elementSize != 2)) return nullptr;
  ToningTable* table = BuildToningTable(set, inkSet, pool);
  if (table == nullptr) return nullptr;
  // ApplyToningAdjust may fail with the values half changed, so the table is dropped rather than
  // used unadjusted. Without an adjustment the ink limit is not applied either.
  if (conversion.adjustable == 1 && adjust != nullptr && ApplyToningAdjust(table, *adjust, pool) != 0) {
    FreeToningTable(table, pool);
    return nullptr;
  }
  auto* chain = static_cast<ToningChain*>(PoolAlloc(pool, sizeof(ToningChain)));
  if (chain == nullptr) {
    FreeToningTable(table, pool);
    return nullptr;
  }
  // From here the chain points at the values block, and only the ToningTable around it is released
  // below.
  chain->table = table->values;
  chain->rows = table->rows;
  chain->channels = table->channels;
  chain->elementSize = stage->elementSize;
  // Channels are counted in pairs, rounded up: 4 channels give 2 and 5 give 3.
  chain->wordsPerRow = (table->channels + 1) / 2;
  chain->hasRamp = stage->wantsRamp == 1 ? 1 : 0;
  // The ramp is written only when wanted; its entries are the index shifted up 16 bits, ending at
  // 63 x 65536.
  if (chain->hasRamp)
    for (int32_t i = 0; i < kRampEntries; ++i) chain->ramp[i] = i * 65536;
  PoolFree(pool, table); // the values stay with the chain
  return chain;
}

} // namespace halftone
