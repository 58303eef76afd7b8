// Every engine resource reader on arbitrary bytes: the cache's block decoder (with the planar LUT
// re-interleave), the LUT, ink, correction, dither, vinfo and selection parsers, the id lists
// and the cell lookups. Each read must end without a fault.
#include <cstdint>

#include "EngineResources.h"
#include "common/BlockCodec.h"
#include "EngineHarness.h"
#include "InkSet.h"
#include "SelectionTable.h"

using namespace halftone;

namespace {

// The decoder refuses what a stream cannot hold, but a coded block may rightly unpack to a
// large LUT, whose decode and re-interleave cost the same per byte at every size: the search
// keeps to blocks of what a small grid needs (the seeds carry grid-3 containers).
constexpr uint32_t kMaxUnpackedBytes = 64 * 1024;
constexpr size_t kMaxInputBytes = 64 * 1024;

bool ClaimsLargeBlock(const uint8_t* data, size_t size) {
  blockcodec::BlockHead head;
  return blockcodec::ReadBlockHead(data, size, head) == blockcodec::kUnpackOk && head.packed &&
         head.unpackedLength > kMaxUnpackedBytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes || ClaimsLargeBlock(data, size)) return 0;
  enginefuzz::Input input{data, size};
  const EngineCallbackSet cb = enginefuzz::Callbacks(&input);
  EnginePool* pool = CreatePool(cb.alloc, cb.free, reinterpret_cast<void*>(cb.memsetFn));
  ResourceCache* cache = CreateResourceCache(cb.readResource, cb.releaseResource, cb.context, cb.memcpyFn, pool);
  const ResourceBytes bytes = GetResource(cache, 5, kKindLutContainer);
  InkSet* inks = GetInkSet(1, 2, 0, pool);
  if (bytes.data != nullptr && inks != nullptr) {
    const ParserCallbacks parse{cb.strncmpFn, cb.memcmpFn, cb.atoiFn};
    DenseGridPositions none{};
    none.count = -1;
    if (LutSet* lut = ParseLutSet(bytes, none, parse, pool)) {
      int16_t point[256];
      const int32_t axes[4] = {1, 1, 1, 1};
      LutFetchPoint(lut, axes, lut->clut.present ? lut->clut.dimension : lut->wlut.dimension, 1, 0, nullptr, point);
      EgryFetchRow(lut, 0, 2, 0, point);
      LutGridValue(lut, 1);
      LutCurveValue(lut, 1);
    }
    if (LutIdList* list = LoadLutIdList(cache, 5, parse.strncmp)) LoadLutSets(cache, *list, parse);
    if (IdList* list = LoadInkIdList(cache, 5, parse.strncmp)) LoadInkTables(cache, *list, parse.strncmp);
    LoadCorrectionData(cache, 5, -1, parse.strncmp);
    if (CorrectionData* c = LoadCorrectionData(cache, -1, 5, parse.strncmp))
      for (int32_t i = 0; i < c->count; ++i) CorrectionLookup(c->tables[i], 1, 0);
    IdList* dithers = LoadDitherIdList(cache, 5, parse.strncmp);
    IdList* vinfos = LoadVinfoIdList(cache, 5, parse.strncmp);
    if (dithers != nullptr) {
      IdList pair = *dithers;
      pair.count = 1;
      if (DitherSetArray* sets = LoadDitherSets(cache, pair, pair, inks, parse.strncmp))
        for (int32_t ink = 0; ink < 4; ++ink) DitherCellValue(sets->sets[0], ink, 3, 5);
    }
    (void)vinfos;
    DitherMatrixHeader m;
    if (ReadDitherMatrixHeader(m, bytes)) DitherMatrixCell(m, m.width - 1, m.height - 1);
    if (ReadTiledDitherHeader(m, bytes)) TiledMatrixCell(m, m.width - 1, m.height - 1);
    if (VinfoTable* v = ReadVinfoHeader(bytes, parse.strncmp, inks, pool)) VinfoScale(v, 0, 64, 3);
    if (SelectionTable* t = LoadSelectionTable(bytes, parse.strncmp, pool)) {
      SelectionBlock block{};
      if (SelectionTableLookup(t, 1, 2, "MW720", "0", parse.strncmp, block)) {
        SelectionLevelValues values{};
        SelectionLevels(values, block, 1, 1, 1, inks);
        SelectionLevels(values, block, 0, 2, 2, inks);
      }
    }
  }
  DestroyPool(pool);
  return 0;
}
