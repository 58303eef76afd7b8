/*
 * Turns an instance and its stored job values into a job ready to run. The setting and the
 * special-ink mode are checked first, so a refusal there leaves the instance untouched, though the
 * caller's setting may already have changed. VEX_StartJob then opens the resource set, runs the
 * band stage and band processing builders, and after them the one builder that fits the output
 * kind. From the opening on, each step that fails has its own return code.
 */
#include "JobStart.h"

#include <initializer_list>

#include "EngineCodes.h"

namespace halftone {
namespace {

bool OneOf(int32_t v, std::initializer_list<int32_t> allowed) {
  for (int32_t a : allowed)
    if (v == a) return true;
  return false;
}

// The special-ink mode must agree with the flags of what was given; mode 1 takes no limits, so
// their flag is dropped there. False for any other pair.
bool ReconcileSpecialInk(SpecialInkSettings& s) {
  const bool limits = (s.flags & kSpecialLimitsGiven) != 0;
  const bool curves = (s.flags & kSpecialCurvesGiven) != 0;
  // With nothing given the mode must be unset (-1) or 1, and curves alone need 1. Limits admit 0
  // and 2, with or without curves, and 1 once their flag is dropped.
  if (!limits && !curves) return s.mode == -1 || s.mode == 1;
  if (!limits && curves) return s.mode == 1;
  if (s.mode == 0 || s.mode == 2) return true;
  if (s.mode != 1) return false;
  s.flags &= ~kSpecialLimitsGiven;
  return true;
}

// Works on a copy, so the instance's flags change only once the output kind has passed as well.
bool SpecialInkAgrees(const SpecialInkSettings& s) {
  SpecialInkSettings copy = s;
  return ReconcileSpecialInk(copy);
}

} // namespace

int32_t CheckJobSetting(const EngineHalftoneRecord* h, const EngineJobValues* v, VEX_CPR_JOB_SETTING* s,
                        int32_t outputKind, int32_t classCount) {
  if (h == nullptr || v == nullptr || s == nullptr || (s->InkElement != 1 && s->InkElement != 2)) return 1;
  if (outputKind == kOutputHostHalftone) {
    // InkElement 1 passes at once; the refusals below hold for 2 alone.
    if (s->InkElement == 1) return 0;
    if (h->ht_type == 5 || h->ht_type == 6) return 1;
    for (const auto& row : v->thresholds)
      for (int32_t t : row)
        if (t >= 1 && t <= 255) return 1;
    if (v->special.mode != -1 || v->blankMode != 0) return 1;
    return v->halfWidthBlackEdge == 0 ? 0 : 1;
  }
  if (outputKind == kOutputSlut) {
    if (!OneOf(s->SlutTableType, {0, 1, 2})) return 1;
    if (!(s->SlutToningFormat == 2 || (s->SlutToningFormat == 1 && classCount <= 1))) return 1;
    if (!OneOf(s->SmlRecordVersion, {2, 3})) return 1;
  }
  if (!OneOf(s->GridTableType, {0, 256}) || s->DitherOutbit != 12 || !OneOf(s->DitherOrderType, {0, 1}) ||
      !OneOf(s->SmlDirectCalib, {0, 1}) || !OneOf(s->SmlOrderType, {0, 1}) || !OneOf(s->SmlOutdot, {1, 3}))
    return 1;
  // Runs after SmlOutdot was checked, so a 2 is refused even where 3 would have replaced it.
  if (h->output_type != 0 || h->bit_per_color != 1) s->SmlOutdot = 3;
  return OneOf(s->Kind4ToningFormat, {0, 1}) ? 0 : 1;
}

int32_t VEX_StartJob(EngineInstance* instance, VEX_CPR_JOB_SETTING* setting, const JobBuilders& builders) {
  if (instance == nullptr) return kStartNullInstance;
  EngineInstance& in = *instance;
  if (CheckJobSetting(&in.halftone, &in.jobValues, setting, in.outputKind, in.classCount) != 0)
    return kStartSettingRefused;
  // A mode that disagrees with the special-ink values given would build a job that cannot run.
  if (!SpecialInkAgrees(in.jobValues.special)) return kStartSettingRefused;
  // Other kinds do get this far, since CheckJobSetting checks them like kind 4.
  if (!OneOf(in.outputKind, {kOutputHostHalftone, kOutputSlut, kOutputKind4})) return kStartOutputKind;
  ReconcileSpecialInk(in.jobValues.special);

  InkSet* inkSet = nullptr;
  ModeResourceSet* set = OpenResourceSet(&inkSet, in.halftone, in.callbacks, in.pool);
  if (set == nullptr) return kStartResourceSet;
  auto build = [&](JobBuilders::Builder builder, void*& slot) {
    if (builder == nullptr) return true;
    void* object = builder(in, *set, *inkSet, *setting);
    if (object == nullptr) return false;
    slot = object;
    return true;
  };
  // The result of the close is dropped so that the builder's own code reaches the caller. Objects
  // already built stay in their slots.
  auto fail = [&](int32_t code) {
    CloseResourceSet(set);
    return code;
  };
  in.inkSet = inkSet;
  if (!build(builders.createBandStages, in.bandStages)) return fail(kStartBandStages);
  if (!build(builders.createBandProcessing, in.bandProcessing)) return fail(kStartBandProcessing);
  switch (in.outputKind) {
  case kOutputHostHalftone:
    if (!build(builders.createHostHalftone, in.hostHalftone)) return fail(kStartHostHalftone);
    break;
  case kOutputSlut:
    if (!build(builders.buildSlutInstance, in.slutOutput)) return fail(kStartSlut);
    break;
  default:
    if (!build(builders.createKind4Output, in.kind4Output)) return fail(kStartKind4);
    break;
  }
  if (CloseResourceSet(set) != 0) return kStartCloseSet;
  // PoolFree accepts null but otherwise finds only whole blocks, so printer_id and calib_table
  // must each be null or the data of a block from this pool.
  if (PoolFree(in.pool, const_cast<uint8_t*>(in.option.printer_id)) != 0) return kStartFreePrinterId;
  in.option.printer_id = nullptr;
  if (PoolFree(in.pool, const_cast<uint8_t*>(in.option.calib_table)) != 0) return kStartFreeCalib;
  in.option.calib_table = nullptr;
  return 0;
}

} // namespace halftone
