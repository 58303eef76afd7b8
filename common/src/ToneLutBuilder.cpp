#include "common/ToneLutBuilder.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/ToneTables.h"

namespace tone {

ToneLutBuilder::~ToneLutBuilder() { Reset(); }

TrovResult ToneLutBuilder::Setup(const int32_t* magnitudes, const int32_t* dblg0List, const int32_t* dblg255List,
                                 int32_t n, const int32_t* inkCodes, int32_t k, const int32_t* limitedCodes) {
  if (magnitudes == nullptr || dblg0List == nullptr || dblg255List == nullptr || inkCodes == nullptr ||
      limitedCodes == nullptr || n <= 0 || k <= 0)
    return TROV_ERR_PARAM;
  // Ink codes index the curve set's code table.
  for (int32_t i = 0; i < n; ++i)
    if (inkCodes[i] < 0 || inkCodes[i] >= kMaxInkCode) return TROV_ERR_PARAM;
  try {
    magnitude_.resize(n);
    for (int32_t i = 0; i < n; ++i) magnitude_[i] = magnitudes[i] < 0 ? -magnitudes[i] : magnitudes[i];
    dblg0_.assign(dblg0List, dblg0List + n);
    dblg255_.assign(dblg255List, dblg255List + n);
    inkCodes_.assign(inkCodes, inkCodes + n);
    limitedCodes_.assign(limitedCodes, limitedCodes + k);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  offsets_.clear();
  changed_ = 0;
  return TROV_OK;
}

TrovResult ToneLutBuilder::EnsureCurves() {
  if (curves_) return TROV_OK;
  if (inkCodes_.empty()) return TROV_ERR_PARAM;
  auto curves = std::make_unique<ToneCurveSet>();
  const TrovResult result = curves->Build(magnitude_, dblg0_, dblg255_, inkCodes_);
  if (result != TROV_OK) return result; // not kept: the next call builds it again
  curves_ = std::move(curves);
  return TROV_OK;
}

TrovResult ToneLutBuilder::EnsureSumMap() {
  if (const TrovResult result = EnsureCurves(); result != TROV_OK) return result;
  if (sumMap_) return TROV_OK;
  auto map = std::make_unique<InkSumMap>();
  const TrovResult result = map->Build(*curves_, inkCodes_, limitedCodes_);
  if (result != TROV_OK) return result;
  sumMap_ = std::move(map);
  return TROV_OK;
}

TrovResult ToneLutBuilder::BuildLimit(int32_t limitPercent, uint8_t* limitSet, int32_t* permille,
                                      int32_t permilleCount) {
  if (limitedCodes_.empty()) return TROV_ERR_PARAM;
  if (!limitTable_) {
    if (EnsureSumMap() != TROV_OK || !curves_ || !sumMap_) return TROV_ERR_PARAM;
    auto table = std::make_unique<InkLimitTable>();
    table->map = sumMap_.get();
    table->curves = curves_.get();
    const TrovResult result = table->Build(limitPercent, limitSet, permille, permilleCount);
    if (result != TROV_OK) return result;
    limitTable_ = std::move(table);
  } else if (limitSet != nullptr && permille != nullptr && permilleCount > 0) {
    // The values may have been stored again since the build: read through the buffers given now.
    limitTable_->limitSet = limitSet;
    limitTable_->permille = permille;
    limitTable_->permilleCount = permilleCount;
  }
  changed_ = 1;
  return TROV_OK;
}

void ToneLutBuilder::AppendToSet(const LayerTable& layer, uint8_t* set) {
  const int32_t c = LayerSetCount(set);
  if (c < 0 || c >= kLayerSetMaxTables) return;
  WriteI32(set + kLayerInkIndexesOffset + 4 * static_cast<size_t>(c), layer.inkIndex);
  if (layer.table.size() > kLayerTableMaxBytes) return;
  if (!layer.table.empty())
    std::memcpy(set + kLayerTablesOffset + static_cast<size_t>(c) * kLayerSlotBytes, layer.table.data(),
                layer.table.size());
  WriteI32(set + kLayerCodesOffset + 4 * static_cast<size_t>(c), layer.outCode);
  WriteI32(set, c + 1);
}

TrovResult ToneLutBuilder::AddLayer(int32_t type, int32_t paramA, int32_t paramB, int32_t inkIndex,
                                    uint8_t* layerSet, int32_t appendToSet) {
  if (layerSet == nullptr || inkCodes_.empty() || limitedCodes_.empty()) return TROV_ERR_PARAM;
  const int32_t code = LayerOutputCode(type);
  if (code == 0) return TROV_ERR_PARAM;
  layerSet_ = layerSet;
  if (const TrovResult result = EnsureSumMap(); result != TROV_OK) return result;
  for (const auto& layer : layers_)
    if (layer->type == type) return TROV_OK;
  std::unique_ptr<LayerTable> layer;
  try {
    if (type >= 10000)
      layer = std::make_unique<ChannelLayerTable>();
    else
      layer = std::make_unique<SumLayerTable>();
    layers_.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    return TROV_ERR_MEMORY;
  }
  LayerTable& table = *layer;
  layers_.back() = std::move(layer);
  // The type is kept even when the build fails, so it is not built again.
  table.type = type;
  const TrovResult result = table.Setup(sumMap_.get(), curves_.get(), type, paramA, paramB, inkCodes_, inkIndex, code);
  if (result == TROV_OK) changed_ = 1;
  if (appendToSet != 0) AppendToSet(table, layerSet);
  return result;
}

void ToneLutBuilder::Reset() {
  limitTable_.reset();
  sumMap_.reset();
  layers_.clear();
  curves_.reset();
}

} // namespace tone
