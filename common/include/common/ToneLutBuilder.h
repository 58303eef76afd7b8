#pragma once
// The tone LUT builder shared by the pipeline and the halftone module: per-ink tone curves from
// double-gamma pairs, their inverses, and from them the ink-limit set, the per-mille table and
// the layer tables that live in values 1662-1664 (layouts in ToneTables.h). The builder writes
// into buffers its caller took from the value store; it allocates nothing in them.
//
// Built on the caller's thread at page start, then only read; the sum map and the limit table
// keep the last pixel's figures, so one builder serves one thread at a time.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "TrovErrors.h"

namespace tone {

inline constexpr int32_t kMaxInkCode = 3000; // ink codes index a table of this size

class DoubleGammaCurve {
public:
  virtual ~DoubleGammaCurve() = default;
  // value(x) for x in 0..255; the identity when both gammas are equal.
  double Value(double x) const;
  // Stores the pair and samples the inverse at integer outputs 0..256.
  void Build(int32_t g0, int32_t g255);

  double dblg0 = 0;
  double dblg255 = 0;
  std::array<double, 260> inverse{}; // [257..259] hold 4, -5, 2; [257] is read at output 256
};

struct ToneRecord {
  int32_t built = 0;
  std::array<int32_t, 256> coarse{};
  std::array<int32_t, 4081> inverse16{};
  std::array<double, 256> curve256{};
  std::array<uint8_t, 65536> inverse256{};
  std::array<int32_t, 256> curve256i{};
  DoubleGammaCurve curve;

  void Build(int32_t g0, int32_t g255);
};

class ToneCurveSet {
public:
  virtual ~ToneCurveSet() = default;
  // Codes must lie in 0..kMaxInkCode-1 (the builder checks them at Setup).
  TrovResult Build(const std::vector<int32_t>& magnitudes, const std::vector<int32_t>& dg0,
                   const std::vector<int32_t>& dg255, const std::vector<int32_t>& inkCodes);

  std::vector<int32_t> codeIndex;
  std::vector<std::unique_ptr<ToneRecord>> records;
  std::vector<std::array<int32_t, 256>> amount;
};

class InkSumMap {
public:
  virtual ~InkSumMap() = default;
  // Limited codes that are not in the ink list are left out of the map.
  TrovResult Build(const ToneCurveSet& curves, const std::vector<int32_t>& inkCodes,
                   const std::vector<int32_t>& limitedCodes);
  // Sum of the limited inks' amounts for one pixel of one byte per ink, in list order.
  int64_t Total(const uint8_t* pixel);
  // The same over pixel bytes four apart (four interleaved pixels).
  int64_t TotalStride4(const uint8_t* pixel);

  const ToneCurveSet* curves = nullptr;
  int32_t count = 0;
  int64_t total = 0;
  std::vector<int32_t> amounts;
  std::vector<int32_t> position;

private:
  template <int Stride> int64_t Sum(const uint8_t* pixel);
};

class InkLimitTable {
public:
  virtual ~InkLimitTable() = default;
  TrovResult Build(int32_t limitPercent, uint8_t* limitSet, int32_t* permille, int32_t permilleCount);
  // Reduces a pixel (one byte per ink of the list) in place when its total exceeds the limit;
  // gives the total after limiting and keeps the statistics.
  int64_t Apply(uint8_t* pixel);

  InkSumMap* map = nullptr;
  const ToneCurveSet* curves = nullptr;
  int32_t limitPercent = 0;
  int32_t inkCount = 0;
  int32_t limit = 0;
  int64_t lastTotal = 0;
  int64_t maxTotal = 0;
  int64_t maxLimitedTotal = 0;
  int32_t* permille = nullptr;
  int32_t permilleCount = 0;
  uint8_t* limitSet = nullptr;
};

class LayerTable {
public:
  virtual ~LayerTable() = default;
  virtual uint8_t Evaluate(const uint8_t* pixel, int64_t* cachedTotal, const uint8_t* table) = 0;
  virtual TrovResult Build() = 0;
  TrovResult Setup(InkSumMap* map, const ToneCurveSet* curves, int32_t type, int32_t paramA, int32_t paramB,
                   const std::vector<int32_t>& inkCodes, int32_t inkIndex, int32_t outCode);
  int64_t Size() const { return static_cast<int64_t>(table.size()); }

  InkSumMap* map = nullptr;
  const ToneCurveSet* curves = nullptr;
  std::vector<uint8_t> table;
  int32_t type = 0;
  int32_t paramA = 0;
  uint8_t paramB = 0;
  int32_t inkCount = 0;
  int32_t inkIndex = 0;
  int32_t outCode = 0;
  int32_t channel = 0;
};

class SumLayerTable final : public LayerTable {
public:
  uint8_t Evaluate(const uint8_t* pixel, int64_t* cachedTotal, const uint8_t* table) override;
  TrovResult Build() override;
};

class ChannelLayerTable final : public LayerTable {
public:
  uint8_t Evaluate(const uint8_t* pixel, int64_t* cachedTotal, const uint8_t* table) override;
  TrovResult Build() override;
};

// Output ink code of a layer type, 0 for a type the builder does not know.
int32_t LayerOutputCode(int32_t type);

class ToneLutBuilder {
public:
  virtual ~ToneLutBuilder();

  TrovResult Setup(const int32_t* magnitudes, const int32_t* dblg0List, const int32_t* dblg255List, int32_t n,
                   const int32_t* inkCodes, int32_t k, const int32_t* limitedCodes);
  TrovResult BuildLimit(int32_t limitPercent, uint8_t* limitSet, int32_t* permille, int32_t permilleCount);
  TrovResult AddLayer(int32_t type, int32_t paramA, int32_t paramB, int32_t inkIndex, uint8_t* layerSet,
                      int32_t appendToSet);
  void Reset();

  InkLimitTable* LimitTable() const { return limitTable_.get(); }
  InkSumMap* SumMap() const { return sumMap_.get(); }
  const ToneCurveSet* Curves() const { return curves_.get(); }
  // The ink codes of the last Setup, one per ink set up.
  const std::vector<int32_t>& InkCodes() const { return inkCodes_; }
  const std::vector<std::unique_ptr<LayerTable>>& Layers() const { return layers_; }
  uint8_t* LayerSet() const { return layerSet_; }
  int32_t Changed() const { return changed_; }

private:
  TrovResult EnsureCurves();
  TrovResult EnsureSumMap();
  static void AppendToSet(const LayerTable& layer, uint8_t* set);

  int32_t changed_ = 0;
  std::vector<int32_t> magnitude_, dblg0_, dblg255_, inkCodes_;
  std::vector<int32_t> limitedCodes_;
  std::vector<double> offsets_; // emptied by Setup, never filled here
  uint8_t* layerSet_ = nullptr;
  std::unique_ptr<InkLimitTable> limitTable_;
  std::vector<std::unique_ptr<LayerTable>> layers_;
  std::unique_ptr<InkSumMap> sumMap_;
  std::unique_ptr<ToneCurveSet> curves_;
};

} // namespace tone
