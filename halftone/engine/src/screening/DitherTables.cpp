#include "DitherTables.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "SharedTableCache.h"

namespace halftone {
namespace {

bool BuildsAnything(const void* stage, int32_t outputKind) {
  // The stage's LUT record of kind 1 is the stage itself: present with it, never all 4, flag
  // clear. So only a missing stage refuses, and no threshold offset is added.
  return stage != nullptr &&
         (outputKind == kOutputHostHalftone || outputKind == kOutputSlut || outputKind == kOutputKind4);
}

int32_t Stride(int32_t width, int32_t layout, int32_t outputKind) {
  if (layout == kMatrixLayoutRowPairs || outputKind != kOutputHostHalftone) return width;
  return (width + 4) & ~1;
}

// The cells BuildOne reads of a matrix the loader checked: a plain matrix's cells, or the tiles
// the positions inside its width and height fall on.
size_t MatrixCellBytes(const DitherMatrixHeader& m) {
  const int64_t cells = int64_t{m.width} * m.height;
  if (m.layout == kMatrixPlain) return static_cast<size_t>(m.bitsPerCell == 16 ? cells * 2 : (cells - 1) * 3 / 2 + 2);
  if (m.tileWidth < 1 || m.tileHeight < 1 || m.cellsPerTile < 1 || m.tileCount < 1) return 0;
  const int64_t perRow = m.width / m.tileWidth;
  if (perRow < 1) return 0;
  const int64_t lastTile =
      perRow * ((m.height - 1) / m.tileHeight) + std::min<int64_t>(perRow - 1, (m.width - 1) / m.tileWidth);
  return static_cast<size_t>(std::min<int64_t>(lastTile + 1, m.tileCount) * m.cellsPerTile * 2);
}

// One ink's threshold matrix with its cells behind it, as the screening kernels read it.
struct SharedScreenMatrix {
  ScreenMatrix matrix{};
  std::vector<uint16_t> cells;
};

// Fills `out` with the matrix's cells in `layout`, `stride` cells a stored row; false when a cell
// lookup fails.
bool FillMatrixCells(uint16_t* out, const DitherSet* set, int32_t ink, const DitherMatrixHeader& m, int32_t layout,
                     int32_t w, int32_t h, int32_t g) {
  size_t at = 0;
  if (layout == kMatrixLayoutRows) {
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < g; ++x) {
        const int32_t row = x < w ? y : static_cast<int32_t>((int64_t{y} + m.rowShift) % h);
        const int32_t v = DitherCellValue(set, ink, x < w ? x : (x - w) % w, row);
        if (v < 0) return false;
        out[at++] = static_cast<uint16_t>(v);
      }
    }
  } else {
    for (int32_t y = 0; y < h; y += 2)
      for (int32_t x = 0; x < w; ++x)
        for (int32_t dy = 0; dy < 2; ++dy) {
          const int32_t v = DitherCellValue(set, ink, x, y + dy);
          if (v < 0) return false;
          out[at++] = static_cast<uint16_t>(v);
        }
  }
  return true;
}

// Every instance of a page builds the same matrices from the same dither resource, so each is built
// once and shared (SharedTableCache): keyed by the matrix's header, its cells, the layout and the
// stride, which are all the build reads. The pool holds the shared matrix for the job.
const ScreenMatrix* BuildOne(const DitherSet* set, int32_t ink, int32_t layout, int32_t outputKind, EnginePool* pool) {
  const int32_t w = DitherMatrixWidth(set, ink), h = DitherMatrixHeight(set, ink);
  const DitherMatrixHeader* m = set->matrices[set->inkSet->indexOrder[ink]];
  if (w < 1 || h < 1 || m->columnShift == -1 || m->rowShift == -1) return nullptr;
  if (layout == kMatrixLayoutRowPairs && (w % 2 != 0 || h % 2 != 0)) return nullptr;
  const int32_t g = Stride(w, layout, outputKind);
  const uint64_t cells = uint64_t{static_cast<uint32_t>(h)} * static_cast<uint32_t>(g) + 1;
  const uint64_t bytes = sizeof(ScreenMatrix) + cells * sizeof(uint16_t);
  if (bytes > std::numeric_limits<int32_t>::max() - kPoolBlockHeaderSize) return nullptr;
  if (pool == nullptr) return nullptr;
  TableKey key("screen matrix");
  key.Add(layout).Add(g).Add(m->width).Add(m->height).Add(m->columnShift).Add(m->rowShift).Add(m->layout);
  key.Add(m->bitsPerCell).Add(m->cellsPerTile).Add(m->tileWidth).Add(m->tileHeight).Add(m->tileCount);
  key.AddSource(SharedTableCache::Process(), m->cells, MatrixCellBytes(*m));
  const SharedTableCache::Table found = SharedTableCache::Process().Find(key, [&]() -> SharedTableCache::Table {
    auto shared = std::make_shared<SharedScreenMatrix>();
    shared->cells.resize(static_cast<size_t>(cells));
    if (!FillMatrixCells(shared->cells.data(), set, ink, *m, layout, w, h, g)) return nullptr;
    shared->matrix = ScreenMatrix{w, h, m->columnShift, m->rowShift, shared->cells.data(), g, layout};
    return std::shared_ptr<const SharedScreenMatrix>(std::move(shared));
  });
  if (found == nullptr || !PoolHoldTable(pool, found)) return nullptr;
  return &static_cast<const SharedScreenMatrix*>(found.get())->matrix;
}

} // namespace

DitherTableSet* BuildDitherTables(const DitherSet* set, const void* separationStage, int32_t outputKind,
                                  int32_t intentType, const VEX_CPR_JOB_SETTING& setting, const InkSet* inkSet,
                                  EnginePool* pool) {
  (void)intentType; // it chooses between modes 1 and 3 for kind 4, which build the same table
  if (set == nullptr || inkSet == nullptr || set->inkSet == nullptr || !BuildsAnything(separationStage, outputKind))
    return nullptr;
  const int32_t inks = inkSet->inkList->count;
  if (inks < 1 || inks > kMaxInks || (setting.DitherOrderType != 0 && setting.DitherOrderType != 1)) return nullptr;
  auto* tables = PoolAllocRecord<DitherTableSet>(pool);
  if (tables == nullptr) return nullptr;
  for (int32_t i = 0; i < inks; ++i) {
    const int32_t slot = set->inkSet->indexOrder[i];
    const DitherMatrixHeader* matrix = slot >= 0 && slot < kMaxInks ? set->matrices[slot] : nullptr;
    if (matrix == nullptr) return nullptr;
    for (int32_t j = 0; j < i && tables->tables[i] == nullptr; ++j)
      if (set->matrices[set->inkSet->indexOrder[j]] == matrix) {
        tables->tables[i] = tables->tables[j];
        tables->tables[i + 32] = tables->tables[j + 32];
      }
    if (tables->tables[i] != nullptr) continue;
    tables->tables[i] = BuildOne(set, i, setting.DitherOrderType, outputKind, pool);
    if (tables->tables[i] == nullptr) return nullptr;
    ++tables->count;
  }
  return tables;
}

MatrixOrigin* DitherSizes(const DitherSet* set, const InkSet* inkSet, EnginePool* pool) {
  if (set == nullptr || inkSet == nullptr || set->vinfo == nullptr) return nullptr;
  const int32_t inks = inkSet->inkList->count;
  if (inks < 1 || inks > kMaxInks) return nullptr;
  auto* sizes = static_cast<MatrixOrigin*>(PoolAllocRecord(pool, sizeof(MatrixOrigin) * kMaxInks));
  if (sizes == nullptr) return nullptr;
  for (int32_t i = 0; i < inks; ++i) {
    const int32_t slot = inkSet->indexOrder[i];
    if (slot == -1) return nullptr;
    const int32_t x = VinfoScale(set->vinfo, slot, DitherMatrixWidth(set, i), 0);
    const int32_t y = VinfoScale(set->vinfo, slot, DitherMatrixHeight(set, i), 3);
    if (x == -1 || y == -1) return nullptr;
    sizes[i] = MatrixOrigin{x, y};
  }
  return sizes;
}

} // namespace halftone
