// Calibration of the ink curves: the job's calibration table, the printer identification bytes
// through the selection and correction tables, and the per-class duty scale.
#include "EngineCodes.h"
#include "EngineError.h"
#include "InkCurves.h"
#include "ModeResourceSet.h"
#include "ResourceBlock.h"

namespace halftone {
namespace {

// Byte offset of the curve entries. Each takes 8 bytes: the offset of its curve, then the ink
// code.
constexpr uint32_t kCalibEntries = 32;
constexpr uint32_t kCalibCurveBytes = 256 * 2;
constexpr uint32_t kCorrectionRows = 32;
// Limits for a kind's weight, so that an extreme correction cannot distort the curve without
// bound. Against the unit weight of 0x10000 they are one half and about 1.496.
constexpr int32_t kWeightMin = 0x8000;
constexpr int32_t kWeightMax = 98048;

int32_t InkCount(const InkSet* inkSet) {
  if (inkSet == nullptr || inkSet->inkList == nullptr) return -1;
  const int32_t n = inkSet->inkList->count;
  return n >= 1 && n <= kMaxInks ? n : -1;
}

} // namespace

// The total length including the header, from the block's first byte: a space, then 5 gives 7;
// '0', then 4 and 1 gives 256 + 4 + 3 = 263. The length bytes are read unchecked, so they must be
// present.
int32_t PrinterIdBlockLength(const uint8_t* bytes) {
  if (bytes == nullptr) return -1;
  if (bytes[0] == ' ') return bytes[1] + 2;
  if (bytes[0] == '0') return bytes[2] * 256 + bytes[1] + 3;
  return -1;
}

PrinterIdValues ReadPrinterIdValues(const uint8_t* bytes, uint32_t available) {
  if (bytes == nullptr || available < 1) return PrinterIdValues{nullptr, 0};
  int64_t n = 0, first = 0;
  if (bytes[0] == ' ' && available >= 3) {
    n = bytes[1];
    first = 3;
  } else if (bytes[0] == '0' && available >= 4) {
    n = bytes[1] | bytes[2] << 8;
    first = 4;
  }
  // The stated length includes one byte ahead of the values, which is skipped; hence at least 2
  // and a count of n - 1. A space block with length 5 has its four values at bytes 3 to 6. An
  // unknown first byte leaves n at 0 and ends here too. The result points into `bytes`.
  if (n < 2 || first + n - 1 > available) return PrinterIdValues{nullptr, 0};
  return PrinterIdValues{bytes + first, static_cast<int32_t>(n - 1)};
}

int32_t LoadInkCurvesFromTable(InkCurveSet* set, const SmlTable* tables, const uint8_t* calibTable,
                               const InkSet* inkSet) {
  if (calibTable == nullptr) return -1;
  // The table states its own size in its first four bytes, low byte first, and the range checks
  // below measure against that size.
  const ResourceBytes b{calibTable, static_cast<uint32_t>(calibTable[0] | calibTable[1] << 8 | calibTable[2] << 16 |
                                                          static_cast<uint32_t>(calibTable[3]) << 24)};
  CurveTableHeader header{};
  if (CheckCurveTableHeader(header, b) != 1 || b.I16(8) != kCalibrationVersion) return -1;
  // Every curve must lie inside the table before any is read.
  for (int32_t c = 0; c < header.curveCount; ++c)
    if (!b.Has(b.U32(kCalibEntries + 8 * static_cast<uint32_t>(c)), kCalibCurveBytes)) return -1;
  const int32_t inks = InkCount(inkSet);
  if (set == nullptr || tables == nullptr || inks < 0) return 1;
  for (int32_t i = 0; i < inks; ++i) {
    const int32_t code = inkSet->inkList->codes[i];
    int32_t entry = -1;
    for (int32_t c = 0; c < header.curveCount && entry < 0; ++c)
      if (b.I32(kCalibEntries + 8 * static_cast<uint32_t>(c) + 4) == code) entry = c;
    // An ink the table does not list keeps its current curve; this is no failure.
    if (entry < 0) continue;
    const uint32_t curve = b.U32(kCalibEntries + 8 * static_cast<uint32_t>(entry));
    const int32_t levels = tables[i].levels;
    uint32_t* a = CurveOfState(*set, i, kCurveStateA);
    if (levels > 256 || levels > set->points || a == nullptr || set->curves[i][kCurveBase] == nullptr) return 1;
    // Reads the base curve and writes state A, so the result does not depend on what state A held
    // before. Stored values are scaled by 16: 255 becomes 4080, the full scale of the amounts.
    for (int32_t k = 0; k < levels; ++k)
      a[k] = EvaluateCurve(set->curves[i][kCurveBase], levels, b.I16(curve + 2 * static_cast<uint32_t>(k)) * 16);
  }
  return 0;
}

const uint8_t* CorrectionSegmentFor(const CorrectionTable* table, int32_t inkCode, int32_t kind) {
  if (table == nullptr || kind < 0 || kind >= kSmlKindsMax) return nullptr;
  const ResourceBytes& b = table->bytes;
  const uint32_t rowBytes = 2 * static_cast<uint32_t>(table->columns) + 2;
  for (int32_t r = 0; r < table->rows; ++r) {
    const uint32_t row = kCorrectionRows + static_cast<uint32_t>(r) * rowBytes;
    if (!b.Has(row, rowBytes) || b.I16(row) != inkCode) continue;
    // Each kind owns four 16-bit columns after the row's ink code, so kind 2 starts 18 bytes into
    // the row and needs at least 12 columns. A row that is too short records an error code, while
    // an ink without a row returns null silently.
    if (4 * kind + 4 > table->columns) {
      RecordEngineError(kCorrectionColumn);
      return nullptr;
    }
    return b.data + row + 2 + 8 * static_cast<uint32_t>(kind);
  }
  return nullptr;
}

// Averages the identification bytes selected for each ink and kind, turns the average into a
// weight and mixes the ink's curve with those weights. Inks are handled in turn, so a failure can
// leave earlier ones already changed.
int32_t LoadInkCurvesFromSelection(InkCurveSet* set, const SmlTable* tables, const uint8_t* printerId,
                                   const SelectionBlock& block, int32_t selectionElementSize,
                                   const CorrectionTable* correction, const InkSet* inkSet) {
  // The engine keeps the block in a copy of exactly the length its form gives.
  const int32_t length = PrinterIdBlockLength(printerId);
  const PrinterIdValues id = ReadPrinterIdValues(printerId, length < 0 ? 0 : static_cast<uint32_t>(length));
  if (id.count == 0 || (selectionElementSize == 1 && id.count > 254)) return 1;
  bool anyValue = false;
  for (int32_t i = 0; i < id.count && !anyValue; ++i) anyValue = id.values[i] != 0;
  // Identification bytes that are all zero carry no correction: the curves stay as they are and
  // the call succeeds.
  if (!anyValue) return 0;
  const int32_t inks = InkCount(inkSet);
  if (set == nullptr || tables == nullptr || inks < 0) return 1;
  for (int32_t j = 0; j < inks; ++j) {
    const int32_t code = inkSet->inkList->codes[j];
    const int32_t kinds = inkSet->maxLevel[j];
    if (kinds < 1 || kinds > kSmlKindsMax) return 1;
    int32_t weights[kSmlKindsMax];
    // Kinds past the ink's own, and kinds without a correction segment, keep this neutral weight.
    for (int32_t k = 0; k < kSmlKindsMax; ++k) weights[k] = kWeightOne;
    for (int32_t k = 0; k < kinds; ++k) {
      SelectionLevelValues positions{};
      SelectionLevels(positions, block, code, k, selectionElementSize, inkSet);
      if (positions.count == 0) return 1;
      int32_t sum = 0;
      for (int32_t p = 0; p < positions.count; ++p) {
        // Positions index the identification values, so one past their count fails the call
        // instead of reading beyond the block.
        if (positions.values[p] >= id.count) return 1;
        sum += id.values[positions.values[p]];
      }
      const uint8_t* segment = CorrectionSegmentFor(correction, code, k);
      if (segment == nullptr) continue;
      // The average is a truncating division: values 10 and 11 give 21 / 2 = 10.
      const int32_t w = CorrectionSegmentValue(segment, sum / positions.count);
      weights[k] = w < kWeightMin ? kWeightMin : (w > kWeightMax ? kWeightMax : w);
    }
    uint32_t* a = CurveOfState(*set, j, kCurveStateA);
    if (a == nullptr || tables[j].levels > set->points || MixVolumeCurve(a, tables[j], weights) != 0) return 1;
  }
  return 0;
}

int32_t AdjustInkCurves(InkCurveSet* set, const SmlTable* tables, const ModeResourceSet* resources, int32_t classIndex,
                        int32_t dutyKind, const EngineHalftoneRecord* halftone, const EngineOptionRecord* option,
                        const EngineJobValues* job, const EngineCallbackSet* callbacks, const InkSet* inkSet) {
  if (set == nullptr || tables == nullptr || resources == nullptr || halftone == nullptr || option == nullptr ||
      callbacks == nullptr || inkSet == nullptr)
    return 1;
  // A class without flags counts as having both corrections enabled.
  const CorrectionFlags* flags = GetModeCorrection(resources, classIndex);
  const int32_t tableFlag = flags != nullptr ? flags->table : 1;
  const int32_t idFlag = flags != nullptr ? flags->identification : 1;
  const CorrectionTable* correction = GetModeCorrectionTable(resources, classIndex);
  // The calibration table takes precedence, and the identification bytes are used only when it is
  // absent or switched off. The two are never combined.
  if (option->calib_table != nullptr && tableFlag == 1) {
    if (LoadInkCurvesFromTable(set, tables, option->calib_table, inkSet) != 0) return 1;
  } else if (option->printer_id != nullptr && idFlag == 1 && resources->selection != nullptr && correction != nullptr &&
             resources->row != nullptr) {
    SelectionBlock block{};
    // A failed lookup is not an error; the curves then simply go without this correction. Only a
    // block that was found but could not be applied fails the call.
    if (SelectionTableLookup(resources->selection, halftone->output_type, halftone->bit_per_color,
                             resources->row->micro, resources->row->inkSet, callbacks->strncmpFn, block) &&
        LoadInkCurvesFromSelection(set, tables, option->printer_id, block, resources->selection->kind, correction,
                                   inkSet) != 0)
      return 1;
  }
  // Applied after either correction, or after none. Each class has its own run of kDutyEntries
  // values, so class 2 starts at 2 x kDutyEntries.
  if (dutyKind == 1 && job != nullptr && job->dutyBlocks != nullptr &&
      ApplyInkScale(set, tables, job->dutyBlocks + int64_t{classIndex} * kDutyEntries, inkSet) != 0)
    return 1;
  return 0;
}

} // namespace halftone
