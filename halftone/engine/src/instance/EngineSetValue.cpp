// VEX_SetValue: the job values the host sets between creation and job start. Each kind checks
// its whole value before it stores anything, so a refused call leaves the instance as it was.
#include <cstring>

#include "EngineCodes.h"
#include "EngineInstance.h"

namespace halftone {
namespace {

constexpr int32_t kWPrintInkCode = 10;

// These references hold for one call only: VEX_SetValue frees the ink set as soon as SetByKind
// returns.
struct SetContext {
  EngineInstance& instance;
  const InkSet& inkSet;
  bool fixedSet;
};

// The check reads the block already stored, not the new values: a result of 0 there means duty
// values are in place, and a second set is refused.
int32_t SetDuty(SetContext& c, const int32_t* values) {
  int32_t* block = c.instance.jobValues.dutyBlocks;
  if (CheckDutyFactorModeBlock(block) == 0) return kSetDutyAlreadySet;
  std::memcpy(block, values, kDutyEntries * sizeof(int32_t));
  return 0;
}

int32_t SetWPrint(SetContext& c, const int32_t* values) {
  if (c.fixedSet) return kSetWPrintFixed;
  // Zero is taken with any ink set that is not fixed; another value needs ink code 10 somewhere in
  // the output order.
  if (values[0] != 0) {
    bool found = false;
    for (int32_t i = 0; i < c.inkSet.outputOrderCount; ++i) found |= c.inkSet.outputOrder[i] == kWPrintInkCode;
    if (!found) return kSetWPrintNoInk10;
  }
  c.instance.jobValues.wprintValues[0] = values[0];
  return 0;
}

int32_t SetUserInkTable(SetContext& c, const EngineDataRecord* record) {
  EngineInstance& in = c.instance;
  if (in.outputKind != kOutputKind4) return kSetDataNotKind4;
  // A duty block that passes the check must be in place before the table is taken; VEX_CALIB_MDF
  // is the kind that stores one.
  if (CheckDutyFactorModeBlock(in.jobValues.dutyBlocks) != 0) return kSetDataNoDutyMode;
  if ((record->elementSize != 1 && record->elementSize != 2) || record->size < 0 ||
      (record->size > 0 && record->data == nullptr))
    return kSetDataElementSize;
  // A record of size 0 leaves the copy with null data, which drops the table stored before.
  EngineDataRecord copy{record->size, record->elementSize, nullptr};
  if (record->size > 0) {
    void* data = PoolAlloc(in.pool, static_cast<uint32_t>(record->size));
    if (data == nullptr) return kSetDataNoMemory;
    in.callbacks.memcpyFn(data, record->data, record->size);
    copy.data = data;
  }
  // The old table goes only now that the copy has succeeded, so a failed allocation keeps it.
  // PoolFree accepts the null of a first call.
  PoolFree(in.pool, const_cast<void*>(in.jobValues.dataRecords[0].data));
  in.jobValues.dataRecords[0] = copy;
  return 0;
}

// Only the slots that FindInkIndexPrimary gives for 1 and 2 may be non-zero. If those are 3 and 0,
// a value of 40 at index 1 is refused, and so is 256 at index 3.
int32_t SetThresholds(SetContext& c, const int32_t* values) {
  if (c.fixedSet) return kSetThresholdsFixed;
  const int32_t first = FindInkIndexPrimary(&c.inkSet, 1);
  const int32_t second = FindInkIndexPrimary(&c.inkSet, 2);
  for (int32_t i = 0; i < 32; ++i) {
    if (values[i] < 0 || values[i] > 255) return kSetThresholdsRefused;
    if (values[i] != 0 && i != first && i != second) return kSetThresholdsRefused;
  }
  std::memcpy(c.instance.jobValues.thresholds[0], values, 32 * sizeof(int32_t));
  return 0;
}

int32_t SetBlackEdge(SetContext& c, int32_t value) {
  const EngineHalftoneRecord& h = c.instance.halftone;
  const int32_t inks = c.inkSet.inkList->count;
  const bool accepted =
      value == 0 || (value == 3 && h.h_expansion == kHalfExpansion &&
                     (h.bit_per_color == 2 || h.bit_per_color == 34 || h.bit_per_color == 66) &&
                     (inks == 1 || inks == 4 || inks == 5));
  if (!accepted) return kSetBlackEdgeRefused;
  c.instance.jobValues.halfWidthBlackEdge = value;
  return 0;
}

// The kind alone decides how data is read, as int32_t values or as one of the records, so the
// host's pointer must match it.
int32_t SetByKind(SetContext& c, int32_t kind, const void* data) {
  const auto* values = static_cast<const int32_t*>(data);
  EngineJobValues& jv = c.instance.jobValues;
  switch (kind) {
  case VEX_CALIB_MDF:
    return SetDuty(c, values);
  case VEX_LUT_ADJUST_W_PRINT_OUTPUT:
    return SetWPrint(c, values);
  case kSetUserInkTable:
    return SetUserInkTable(c, static_cast<const EngineDataRecord*>(data));
  case kSetSpecialMode:
    if (c.fixedSet) return kSetSpecialModeFixed;
    // The unset mode, -1, cannot be put back here; whether the mode fits the limits and curves
    // given is left to VEX_StartJob.
    if (values[0] < 0 || values[0] > 2) return kSetSpecialModeRange;
    jv.special.mode = values[0];
    return 0;
  case kSetSpecialLimits:
    if (c.fixedSet) return kSetLimitsFixed;
    // SetSpecialInkLimits returns non-zero for success, so its result is turned into the 0 this
    // function uses.
    return SetSpecialInkLimits(jv.special, *static_cast<const SpecialInkLimitsRecord*>(data)) ? 0 : kSetLimitsRefused;
  case kSetSpecialCurves:
    if (c.fixedSet) return kSetCurvesFixed;
    return SetSpecialInkCurves(jv.special, *static_cast<const SpecialInkCurvesRecord*>(data), c.instance.pool)
               ? 0
               : kSetCurvesRefused;
  case kSetInkThresholds:
    return SetThresholds(c, values);
  case kSetBlankMode:
    if (c.fixedSet) return kSetBlankFixed;
    if ((values[0] != 0 && values[0] != 1) || (values[0] == 1 && c.instance.image.input_type != 4))
      return kSetBlankRefused;
    jv.blankMode = values[0];
    return 0;
  case kSetHalfWidthEdge:
    // Even 0 is refused without half expansion, while SetBlackEdge takes 0 at any expansion.
    if ((values[0] != 0 && values[0] != 1) || c.instance.halftone.h_expansion != kHalfExpansion)
      return kSetHalfEdgeRefused;
    jv.halfWidthEdge = values[0];
    return 0;
  case kSetHalfWidthBlackEdge:
    return SetBlackEdge(c, values[0]);
  default:
    return kSetUnknownKind;
  }
}

} // namespace

int32_t VEX_SetValue(EngineInstance* instance, int32_t kind, const void* values) {
  if (instance == nullptr) return kSetNullInstance;
  if (values == nullptr) return kSetNullValues;
  if (instance->classCount < 1) return kSetNoClass;
  InkSet* inkSet = GetInkSet(instance->halftone.output_type, instance->halftone.bit_per_color, 0, instance->pool);
  if (inkSet == nullptr) return kSetNoInkSet;
  SetContext context{*instance, *inkSet, inkSet->sourceKind == kInkSetFixed};
  const int32_t code = SetByKind(context, kind, values);
  // Runs for refused values too, since SetByKind hands its code back here.
  PoolFree(instance->pool, inkSet);
  return code;
}

} // namespace halftone
