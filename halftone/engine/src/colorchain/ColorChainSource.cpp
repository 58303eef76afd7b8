// The colour chain's source LUT and neutral-axis rows, fetched from the container with the
// conversion's channel treatment.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "ColorChainCurves.h"
#include "ColorChainSource.h"
#include "SharedTableCache.h"

namespace halftone {
namespace {

// Turns a parsed container into the source that the dense LUT build interpolates. FillChainContext
// sets the common fields, then takes either a grey curve placed on a cube's diagonal or a colour
// grid; FillNeutralSource adds the optional neutral rows. Values pass through the ink's curve when
// an 8-bit container feeds a 16-bit chain, and colour and neutral values then through the channel
// treatment. Colour grids live in a shared table and the other blocks in the pool, so OwnSourceLut
// must run before a source is changed in place, and ReleaseChainSource ends its use.
constexpr uint64_t kMaxPoolBlock = std::numeric_limits<int32_t>::max() - kPoolBlockHeaderSize;
constexpr int32_t kBlankInkCode = 10;

// Reads value i, not byte i, low byte first, and needs no alignment: bytes 0x34, 0x12 give 0x1234.
int32_t U16(const uint8_t* p, int64_t i) { return p[2 * i] | p[2 * i + 1] << 8; }

void* AllocValues(EnginePool* pool, uint64_t count, uint64_t width) {
  const uint64_t bytes = count * width;
  // The upper limit leaves room for the pool's block header within a signed 32-bit size, and also
  // makes the narrowing cast below lossless.
  if (bytes == 0 || bytes > kMaxPoolBlock) return nullptr;
  return PoolAlloc(pool, static_cast<uint32_t>(bytes));
}

// Positions strictly rising from 0 to full scale.
bool Rising(const int32_t* p, int32_t count, int32_t full) {
  // Both ends are required so that the source grid covers the full input range; an equal or
  // falling neighbour would leave a cell without positive width.
  if (count < 2 || p[0] != 0 || p[count - 1] != full) return false;
  for (int32_t i = 1; i < count; ++i)
    if (p[i] <= p[i - 1]) return false;
  return true;
}

// The value of channel k as the treatment fetches it.
int32_t Treat(int32_t value, int32_t k, int32_t fetchType, int32_t blankInk) {
  // If blankInk matches no channel, type 1 leaves every value as it is and type 2 turns every
  // value into 0.
  if (fetchType == 1 && k == blankInk) return 0;
  if (fetchType == 2 && k != blankInk) return 0;
  return value;
}

// The curve of the ink in channel k, or null when the chain reads the values as stored.
const int32_t* CurveOf(const InkSet& inkSet, const InkCurves& curves, int32_t code) {
  // The plane found for the code is range-checked before it indexes byPlane, so an ink without a
  // usable plane gives null, and callers that need a curve refuse.
  const int32_t plane = FindInkIndexSecondary(&inkSet, code);
  return plane >= 0 && plane < kMaxInks ? curves.byPlane[plane] : nullptr;
}

void CommonFields(KernelLutContext& ctx, const LutSet& set, int32_t treatmentCode, const InkSet& inkSet) {
  const ChannelTreatment t = ChannelTreatmentFor(treatmentCode);
  ctx.gamma = set.gama;
  ctx.blankFlag = t.blankFlag;
  ctx.blankInk = FindInkIndexSecondary(&inkSet, kBlankInkCode);
  ctx.gridScale = kGridScaleOne;
  ctx.neutralAxisMode = set.mode;
  // Unused entries are set to -1 because both arrays go into the kernel LUT's key, where leftover
  // values would make equal builds look different.
  std::fill(std::begin(ctx.inkCodes), std::end(ctx.inkCodes), -1);
  std::fill(std::begin(ctx.sourceGridPositions), std::end(ctx.sourceGridPositions), -1);
}

// Grey curve on the diagonal of a g x g x g cube, one output.
bool FillMonochrome(ChainSource& out, const LutSet& set, int32_t v, const InkSet& inkSet, const InkCurves& curves,
                    EnginePool* pool) {
  const bool eight = set.mode == kLutMode8;
  if (v == 1 && !eight) return false;
  // 16-bit values are taken without any ink curve, so a container that asks for double gammas
  // other than neutral is refused.
  if (!eight && (set.mdbg0 != 100 || set.mdbg255 != 100)) return false;
  const InkCodeList& inks = *inkSet.inkList;
  // A grey curve has one output, so the ink list must hold exactly one ink, with code 0.
  if (inks.count != 1 || inks.codes[0] != 0) return false;
  const LutCurveSection& c = eight ? set.mlut : set.wmlt;
  if (!c.present || c.points < 2 || c.points > kMaxSourceGrid) return false;
  const int32_t g = c.points, width = eight ? 1 : 2;
  // The curve's values follow its point table; the parser bounds only the table.
  if (c.data < set.bytes.data || c.data + int64_t{g} * width > set.bytes.data + set.bytes.size) return false;
  KernelLutContext& ctx = out.context;
  const int32_t full = v == 2 ? kFullScale16 : kFullScale8;
  // 8-bit points are multiplied by 256 for a 16-bit chain, so 255 lands on 65280; 16-bit
  // containers store their points at that scale already.
  for (int32_t i = 0; i < g; ++i)
    ctx.sourceGridPositions[i] = eight ? c.pointTable[i] * (v == 2 ? 256 : 1) : U16(c.pointTable, i);
  if (!Rising(ctx.sourceGridPositions, g, full)) return false;
  const int32_t* curve = eight && v == 2 ? CurveOf(inkSet, curves, 0) : nullptr;
  if (eight && v == 2 && curve == nullptr) return false;
  const uint64_t points = uint64_t(g) * g * g;
  void* data = AllocValues(pool, points, static_cast<uint64_t>(v));
  if (data == nullptr) return false;
  for (int32_t i = 0; i < g; ++i) {
    const int32_t raw = eight ? c.data[i] : U16(c.data, i);
    // Index of cube point (i, i, i) with the last axis fastest: for g = 17 and i = 2 it is (2 x 17
    // + 2) x 17 + 2 = 614. Only these g entries are written here.
    const int64_t at = (int64_t{i} * g + i) * g + i;
    if (v == 1) {
      static_cast<uint8_t*>(data)[at] = static_cast<uint8_t>(raw);
    } else {
      static_cast<uint16_t*>(data)[at] = static_cast<uint16_t>(curve != nullptr ? curve[raw] : raw);
    }
  }
  // The context receives the block only after the last refusal. sharedLut stays null, which marks
  // the block as the pool's own for OwnSourceLut and ReleaseChainSource.
  ctx.sourceLut = data;
  ctx.sourceGridCount = g;
  ctx.outputCount = 1;
  ctx.dimension = 3;
  ctx.inkCodes[0] = 0;
  return true;
}

bool FillColour(ChainSource& out, const LutSet& set, int32_t v, int32_t treatmentCode, const InkSet& inkSet,
                const InkCurves& curves, EnginePool* pool) {
  const bool eight = set.mode == kLutMode8;
  if (v == 1 && !eight) return false;
  if (!eight && (set.cdbg0 != 100 || set.cdbg255 != 100)) return false;
  const LutGridSection& s = eight ? set.clut : set.wlut;
  if (!s.present || (s.dimension != 3 && s.dimension != 4) || s.grid < 2 || s.grid > kMaxSourceGrid) return false;
  const int32_t n = LutOutputChannelCount(&set);
  const InkCodeList& inks = *inkSet.inkList;
  if (n < 1 || n > kMaxLutOutputs || inks.count != n) return false;
  // Order matters as well as count: output k is later handled as ink k of the list, so the
  // container's channels must stand in the same sequence.
  for (int32_t k = 0; k < n; ++k)
    if (inks.codes[k] != s.channelCodes[k]) return false;
  KernelLutContext& ctx = out.context;
  const int32_t g = s.grid, full = v == 2 ? kFullScale16 : kFullScale8;
  for (int32_t i = 0; i < g; ++i) ctx.sourceGridPositions[i] = LutGridValue(&set, i) * (eight && v == 2 ? 256 : 1);
  if (!Rising(ctx.sourceGridPositions, g, full)) return false;
  // Entries stay null unless an 8-bit container feeds a 16-bit chain; there each output needs a
  // curve, and one missing curve refuses the whole source.
  const int32_t* curve[kMaxLutOutputs] = {};
  for (int32_t k = 0; k < n && eight && v == 2; ++k)
    if ((curve[k] = CurveOf(inkSet, curves, inks.codes[k])) == nullptr) return false;
  uint64_t points = 1;
  for (int32_t a = 0; a < s.dimension; ++a) points *= static_cast<uint64_t>(g);
  const uint64_t bytes = points * static_cast<uint64_t>(n) * static_cast<uint64_t>(v);
  if (bytes == 0 || bytes > kMaxPoolBlock) return false;
  const ChannelTreatment t = ChannelTreatmentFor(treatmentCode);
  const int32_t blank = FindInkIndexSecondary(&inkSet, kBlankInkCode);
  // Locals for what the loop reads: its byte stores could otherwise alias every field.
  const uint8_t* const from = s.data;
  // Rows are spaced by the container's channel count but only the first n values are read: with 6
  // channels and n = 4, point 2 starts at value 12.
  const int64_t channels = s.channels;
  const int32_t fetchType = t.fetchType;
  // One loop serves both output widths. Treat comes after the curve, so a channel that is dropped
  // is exactly 0 whatever the curve holds at 0.
  const auto fill = [&](auto* to) {
    for (uint64_t p = 0; p < points; ++p) {
      const int64_t row = static_cast<int64_t>(p) * channels;
      for (int32_t k = 0; k < n; ++k) {
        int32_t value = eight ? from[row + k] : U16(from, row + k);
        if (curve[k] != nullptr) value = curve[k][value];
        to[p * n + k] = static_cast<std::remove_pointer_t<decltype(to)>>(Treat(value, k, fetchType, blank));
      }
    }
  };
  // Every instance of a page fetches the same values: they are fetched once, a shared table
  // held by the pools of the instances that read it (OwnSourceLut copies it before a change).
  TableKey key("chain source");
  // The key must name everything the loop depends on, or different sources would share a table.
  // Grid and dimension are left out because only the point count matters: 16 x 16 x 16 and 8 x 8 x
  // 8 x 8 both give 4096 points.
  key.Add(v).Add(eight).Add(n).Add(channels).Add(points).Add(fetchType).Add(blank);
  for (int32_t k = 0; k < n; ++k) key.AddArray(curve[k], curve[k] != nullptr ? 256 : 0);
  // The size ends with the last value read rather than the last full row: 4096 points of 6
  // channels with n = 4 cover 4095 x 6 + 4 = 24574 values.
  key.AddSource(SharedTableCache::Process(), from,
                static_cast<size_t>(((points - 1) * static_cast<uint64_t>(channels) + n) * (eight ? 1 : 2)));
  const SharedTableCache::Table fetched =
      SharedTableCache::Process().Find(key, [&]() -> SharedTableCache::Table {
        auto values = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(bytes));
        if (v == 1) {
          fill(values->data());
        } else {
          fill(reinterpret_cast<uint16_t*>(values->data()));
        }
        return std::shared_ptr<const std::vector<uint8_t>>(std::move(values));
      });
  // The context keeps a bare pointer into the table, so the pool has to hold the table; if it
  // can't, the source is refused.
  if (fetched == nullptr || !PoolHoldTable(pool, fetched)) return false;
  const void* data = static_cast<const std::vector<uint8_t>*>(fetched.get())->data();
  // Registers the same pointer that KernelLutKey later passes to AddSource as the kernel LUT's
  // source.
  SharedTableCache::Process().ShareBytes(fetched, data, static_cast<size_t>(bytes));
  // Equal sharedLut and sourceLut pointers are the mark of a source that must not be written or
  // returned to the pool.
  out.sharedLut = data;
  ctx.sourceLut = data;
  ctx.sourceGridCount = g;
  ctx.outputCount = n;
  ctx.dimension = s.dimension;
  for (int32_t k = 0; k < n; ++k) ctx.inkCodes[k] = inks.codes[k];
  return true;
}

} // namespace

bool FillChainContext(ChainSource& out, const LutSet& set, bool monochrome, int32_t elementSize,
                      int32_t treatmentCode, const InkSet& inkSet, const InkCurves& curves, EnginePool* pool) {
  // The ink list is checked here once; both fill functions and FillNeutralSource use it without a
  // check of their own, so this call goes first.
  if (inkSet.inkList == nullptr || (elementSize != 1 && elementSize != 2)) return false;
  CommonFields(out.context, set, treatmentCode, inkSet);
  out.elementSize = elementSize;
  out.sharedLut = nullptr;
  const bool filled = monochrome ? FillMonochrome(out, set, elementSize, inkSet, curves, pool)
                                 : FillColour(out, set, elementSize, treatmentCode, inkSet, curves, pool);
  // The gamma range is tested after the fill, so a false result can leave a source in the context
  // for ReleaseChainSource.
  return filled && set.gama >= 50 && set.gama <= 300;
}

bool FillNeutralSource(ChainSource& out, const LutSet& set, int32_t elementSize, int32_t treatmentCode,
                       const InkSet& inkSet, const InkCurves& curves, EnginePool* pool) {
  // Cleared before any refusal, because ReleaseChainSource looks at neutral.values only when this
  // flag is set.
  out.hasNeutral = false;
  const EgrySection& e = set.egry;
  if (!e.present) return true;
  const InkCodeList& inks = *inkSet.inkList;
  if (e.kind != 1 || e.rows < 1 || e.rows > kMaxNeutralRows || (e.fullScale != 65280 && e.fullScale != 255))
    return false;
  if (e.gamma < 50 || e.gamma > 300 || e.channels != inks.count || e.channels > kMaxLutOutputs) return false;
  for (int32_t k = 0; k < e.channels; ++k)
    if (e.channelCodes[k] != inks.codes[k]) return false;
  const bool eight = set.mode == kLutMode8, throughCurves = eight && elementSize == 2;
  const int32_t full = elementSize == 2 ? kFullScale16 : kFullScale8;
  NeutralAxisSource& n = out.neutral;
  n = NeutralAxisSource{};
  n.rows = e.rows;
  n.channels = e.channels;
  n.gamma = e.gamma;
  const ChannelTreatment t = ChannelTreatmentFor(treatmentCode);
  n.blankFlag = t.blankFlag;
  n.blankInk = FindInkIndexSecondary(&inkSet, kBlankInkCode);
  for (int32_t r = 0; r < e.rows; ++r) {
    // Levels scale like the grid positions, 255 to 65280. As the keys strictly rise, testing the
    // last one against full scale covers them all.
    n.keys[r] = e.levelTable[r] * (elementSize == 2 ? 256 : 1);
    if (r > 0 && n.keys[r] <= n.keys[r - 1]) return false;
  }
  if (n.keys[e.rows - 1] > full) return false;
  auto* values = static_cast<int32_t*>(AllocValues(pool, uint64_t(e.rows) * e.channels, sizeof(int32_t)));
  if (values == nullptr) return false;
  n.values = values;
  out.hasNeutral = true; // released with the source from here on
  for (int32_t r = 0; r < e.rows; ++r) {
    for (int32_t k = 0; k < e.channels; ++k) {
      // Rows hold 16-bit values even in an 8-bit container, so each one is checked against the
      // range before it indexes a curve or is stored.
      int32_t value = U16(e.data, int64_t{r} * e.channels + k);
      // 8-bit values index the ink's curve (and C in the dense build): they stay within 255.
      if (value > (throughCurves ? kFullScale8 : full)) return false;
      if (throughCurves) {
        const int32_t* curve = CurveOf(inkSet, curves, inks.codes[k]);
        if (curve == nullptr) return false;
        value = curve[value];
      }
      values[int64_t{r} * e.channels + k] = Treat(value, k, t.fetchType, n.blankInk);
    }
  }
  return true;
}

bool OwnSourceLut(ChainSource& source, EnginePool* pool) {
  KernelLutContext& ctx = source.context;
  // A source that is already the chain's own is left alone, so a repeated call makes no second
  // copy.
  if (ctx.sourceLut == nullptr || ctx.sourceLut != source.sharedLut) return true;
  // Outputs times grid to the power of the dimension: 4 outputs on a 17-point 3-D grid are 4 x
  // 4913 = 19652 values, or 39304 bytes at 16 bits.
  uint64_t values = static_cast<uint64_t>(ctx.outputCount);
  for (int32_t a = 0; a < ctx.dimension; ++a) values *= static_cast<uint64_t>(ctx.sourceGridCount);
  const uint64_t width = source.elementSize == 2 ? 2 : 1;
  void* copy = AllocValues(pool, values, width);
  if (copy == nullptr) return false;
  std::memcpy(copy, ctx.sourceLut, static_cast<size_t>(values * width));
  // sharedLut keeps its old value, so the two pointers now differ and ReleaseChainSource frees the
  // copy.
  ctx.sourceLut = copy;
  return true;
}

void ReleaseChainSource(ChainSource& source, EnginePool* pool) {
  // A shared source is not the pool's: its PoolFree finds no block and frees nothing.
  if (source.context.sourceLut != source.sharedLut) PoolFree(pool, const_cast<void*>(source.context.sourceLut));
  source.context.sourceLut = nullptr;
  if (source.hasNeutral) PoolFree(pool, source.neutral.values);
  source.neutral.values = nullptr;
  source.hasNeutral = false;
}

} // namespace halftone
