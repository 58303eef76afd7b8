// Ink table, calibration table, printer identification and correction bytes into the dot-size
// tables and the ink curve sets, then every operation that reads them: extension, calibration,
// duty scale, position tables, resampling, the cumulative and three-kind forms and the
// expansions. Each must end without a fault.
#include <cstdint>
#include <vector>

#include "DotSizeTables.h"
#include "EngineHarness.h"
#include "InkCurves.h"
#include "InkCurvesInput.h"

using namespace halftone;

namespace {

void ReshapeCopies(const SmlTable* tables, InkCurveSet* curves, const InkSet& inks, const inkcurvesfuzz::Parts& p,
                   EnginePool* pool) {
  std::vector<int32_t> cells(256);
  for (size_t i = 0; i < cells.size() && !p.selection.empty(); ++i)
    cells[i] = p.selection[(2 * i) % p.selection.size()] | p.selection[(2 * i + 1) % p.selection.size()] << 8;
  SmlTable* shapes = CopySmlShapes(tables, &inks, pool);
  for (int32_t i = 0; i < inks.inkList->count; ++i) {
    const int32_t code = inks.inkList->codes[i];
    int32_t positions[256];
    BuildInkPositionTable(positions, tables, curves, code, &inks);
    SmlTable copy{};
    if (CopySmlTable(&copy, tables, i, pool) != 0) continue;
    ResampleSmlForInk(copy.amounts, curves, tables, code, &inks);
    if (shapes != nullptr && ResampleSmlByTable(shapes, &copy, cells.data(), 1, i, 0, 1 + p.config[2] % 255) == 0)
      CopySmlAmounts(&copy, &shapes[i]);
    if (p.config[2] & 2) {
      SmlTable wide{};
      if (AllocSmlTable65536(&wide, &copy, 0, pool) == 0)
        (p.config[2] & 4 ? ExpandSmlRounded : ExpandSmlLinear)(&wide, &copy);
    }
    ToCumulative(&copy);
    ReduceToThreeKinds(&copy, GetInkAttributeBit(&inks, inks.attributes[i]));
  }
  std::vector<uint32_t> composed(static_cast<size_t>(curves->points));
  ComposeThroughToneTable(composed.data(), curves->curves[0][1], curves->curves[0][0], curves->points,
                          curves->curves[inks.inkList->count - 1][0]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  inkcurvesfuzz::Parts p;
  if (!inkcurvesfuzz::Split(data, size, p)) return 0;
  enginefuzz::Input none{nullptr, 0};
  const EngineCallbackSet cb = enginefuzz::Callbacks(&none);
  EnginePool* pool = CreatePool(cb.alloc, cb.free, reinterpret_cast<void*>(cb.memsetFn));
  const std::vector<uint8_t>& inkBytes = p.part[0];
  const InkTable* table = ParseInkTable(ResourceBytes{inkBytes.data(), static_cast<uint32_t>(inkBytes.size())},
                                        p.config[0] & 1 ? 1 : -1, cb.strncmpFn, pool);
  if (table != nullptr) {
    // The job's inks are the table's, each with its kind count as levels (one maybe off).
    InkCodeList list{};
    InkSet inks{};
    list.count = table->inkCount;
    inks.attributeCount = table->inkCount;
    for (int32_t i = 0; i < kMaxInks; ++i) {
      const bool used = i < table->inkCount;
      list.codes[i] = used ? table->codes[i] : 0;
      inks.maxLevel[i] = used ? table->inks[i].kinds : 0;
      inks.indexOrder[i] = used ? i : -1;
      inks.attributes[i] = list.codes[i] | ((p.config[1] >> (i % 8)) & 1) << 8;
    }
    if (p.config[1] & 0x80) ++inks.maxLevel[0];
    inks.inkList = inks.planeOrder = &list;
    LutSet mode{};
    mode.mode = p.config[0] & 2 ? kLutMode16 : kLutMode8;
    const VEX_CPR_JOB_SETTING setting{p.config[0] & 4 ? 2 : 1, 0, 2, 3, 0, 0, 12, 1, 1, 3, 0};
    SmlTable* tables = BuildSmlTables(table, &mode, 1 + ((p.config[0] >> 3) & 3), setting, &inks, pool);
    InkCurveSet* curves = tables != nullptr ? BuildInkCurveSet(tables, &inks, pool) : nullptr;
    if (curves != nullptr) {
      ExtendSmlTables(tables, curves, &mode, setting, &inks, pool);
      // The engine holds both blocks in copies of exactly the length they state.
      const std::vector<uint8_t>& calib = p.part[1];
      if (calib.size() >= 4) {
        const uint32_t length = calib[0] | calib[1] << 8 | calib[2] << 16 | uint32_t{calib[3]} << 24;
        if (length >= 4 && length <= calib.size()) {
          const std::vector<uint8_t> copy(calib.begin(), calib.begin() + length);
          LoadInkCurvesFromTable(curves, tables, copy.data(), &inks);
        }
      }
      const std::vector<uint8_t>& id = p.part[2];
      const int32_t idLength = id.size() >= 3 ? PrinterIdBlockLength(id.data()) : -1;
      const std::vector<uint8_t>& corr = p.part[3];
      CorrectionTable correction{{corr.data(), static_cast<uint32_t>(corr.size())}, 0, 0, 0, 1};
      if (corr.size() >= 32) {
        correction.rows = corr[18];
        correction.columns = corr[19];
        if (32 + int64_t{correction.rows} * (2 * correction.columns + 2) > static_cast<int64_t>(corr.size()))
          correction.rows = 0;
      }
      if (idLength > 0 && static_cast<size_t>(idLength) <= id.size()) {
        const std::vector<uint8_t> copy(id.begin(), id.begin() + idLength);
        const SelectionBlock block{{p.selection.data(), static_cast<uint32_t>(p.selection.size())}, 0};
        LoadInkCurvesFromSelection(curves, tables, copy.data(), block, p.config[2] & 1 ? 2 : 1, &correction, &inks);
      }
      int32_t scale[kMaxInks];
      for (int32_t i = 0; i < kMaxInks; ++i) scale[i] = p.config[3] * 16 + i;
      ApplyInkScale(curves, tables, scale, &inks);
      ReshapeCopies(tables, curves, inks, p, pool);
    }
  }
  DestroyPool(pool);
  return 0;
}
