// The per-class tables of a job: dot-size sets, colour chains and dither sets, and the job
// builders that hand the band path's objects to the job start.
#include "BandCodes.h"
#include "BandJobBuilders.h"
#include "BandStages.h"
#include "ColorChain.h"
#include "DotSizeSets.h"
#include "DotSizeTables.h"
#include "EngineError.h"
#include "HalftoneStage.h"
#include "HostHalftone.h"
#include "InkCurves.h"
#include "JobStart.h"
#include "Kind4Package.h"
#include "SlutPackage.h"
#include "SeparationStage.h"
#include "Toning.h"
#include "ColorChainCurves.h"

namespace halftone {
namespace {

// Hands the code back, so a caller can record an error and return it in one statement.
int32_t Record(int32_t code) {
  RecordEngineError(code);
  return code;
}

// Codes 1010xxx / 1110xxx / 1220xxx by output kind.
int32_t ChainCode(int32_t outputKind, int32_t step) {
  // Step 3 gives 1010003 for host halftone, 1110003 for the SLUT output and 1220003 for anything
  // else, which after the caller's check on the output kind means kind 4.
  switch (outputKind) {
  case kOutputHostHalftone: return 1010000 + step;
  case kOutputSlut: return 1110000 + step;
  default: return 1220000 + step;
  }
}

} // namespace

// Holds references only, so it must not outlive the arguments it was made from. It is built for
// one call and passed down.
struct JobContext {
  EngineInstance& in;
  ModeResourceSet& set;
  const InkSet& inkSet;
  const VEX_CPR_JOB_SETTING& setting;
};

int32_t BuildDotSizeSets(DotSizeEntry** out, const JobContext& job, int32_t table, int32_t dutyKind) {
  if (out == nullptr) return Record(kDotSizeArgs);
  // A mode without this ink table is no error: nothing is built and 0 is returned. The caller has
  // to test for itself the entries it cannot do without.
  if (job.set.inkTables[table] == nullptr) return 0;
  const EngineInstance& in = job.in;
  const DotSizeSetInputs inputs{.resources = &job.set,
                                .table = table,
                                .classCount = in.classCount,
                                .dutyKind = dutyKind,
                                .outputKind = in.outputKind,
                                .halftone = &in.halftone,
                                .option = &in.option,
                                .jobValues = &in.jobValues,
                                .callbacks = &in.callbacks,
                                .setting = &job.setting,
                                .inkSet = &job.inkSet};
  return BuildDotSizeEntries(out, inputs, in.pool);
}

// Builds one record per class, with either a colour table for 3 or 4 channels or a toning chain.
// All checks on a class come before its record is allocated, and the first failure ends the whole
// build.
int32_t BuildColorChains(ClassLutRecord** out, const JobContext& job, const BandStages* stages,
                         const int32_t* doubleGammaTable) {
  EngineInstance& in = job.in;
  const int32_t k = in.outputKind;
  if (k != kOutputHostHalftone && k != kOutputSlut && k != kOutputKind4) return Record(kChainOutputKind);
  for (int32_t c = 0; c < in.classCount; ++c) {
    const LutSet* lutSet = GetModeLutSet(&job.set, c);
    if (out == nullptr || lutSet == nullptr || stages == nullptr || stages->separation == nullptr)
      return Record(ChainCode(k, 1));
    if (in.jobValues.wprintValues == nullptr) return Record(ChainCode(k, 2));
    const int32_t channels = GetSeparationChannelCount(stages->separation);
    // The set's dense grid: the count of the positions its list gives, -1 when it gives none. The
    // positions are the container's, held once for all its sections, so the 8-bit, 16-bit and
    // toning sections all give this count.
    if (!(channels == 3 || channels == 4 || channels == kToningChannelCount) ||
        (channels != kToningChannelCount && lutSet->mode != kLutMode8 && lutSet->mode != kLutMode16))
      return Record(ChainCode(k, 3));
    // The count given by the set's list goes first, and the separation kind's own count fills in
    // when there is no list. Only host halftone insists that the two agree: a list of 9 where 17
    // is expected fails there with 1010004, while the other outputs go on with 9.
    int32_t grid = lutSet->positions.count > 0 ? lutSet->positions.count : -1;
    const int32_t expected = GetBandLutCount(stages->separation->kind);
    if (k == kOutputHostHalftone && grid != -1 && grid != expected) return Record(ChainCode(k, 4));
    if (grid == -1) grid = expected;
    auto* record = PoolAllocRecord<ClassLutRecord>(in.pool);
    if (record == nullptr) return Record(kChainNoMemory);
    record->inputChannels = channels;
    const CorrectionFlags* flags = GetModeCorrection(&job.set, c);
    // Only class 0 gets the first wprint value; the others pass 0. A class without correction
    // flags counts as adjustable.
    const ColorConversion conversion{stages->separation->kind, grid, c == 0 ? in.jobValues.wprintValues[0] : 0,
                                     flags != nullptr ? flags->adjustable : 1};
    // Only the kind-4 package reads the toning chain's ramp (its build kind 3 pre-table), so only its
    // jobs ask for it; the Parts leave the asking open.
    const ChainStageRecord stageRecord{stages->separation->kind, stages->separation->sampleSize,
                                       k == kOutputKind4 ? 1 : 0};
    if (channels == 3 || channels == 4) {
      PreparedLut* lut = BuildColorChain(lutSet, channels, conversion, &stageRecord, &in.halftone, &in.option,
                                         stages->separation->sampleSize, c, &job.inkSet, in.pool, doubleGammaTable);
      if (lut == nullptr) return Record(kChainBuildFailed);
      if (k == kOutputSlut) {
        // Copied onto the table only for the SLUT output, whose package is built later from these
        // chains.
        lut->slutTableType = job.setting.SlutTableType;
        lut->gridTableType = job.setting.GridTableType;
      }
      record->lut = lut;
      // The user ink table is attached after the record has its lut, and its own error code is
      // passed on instead of the general build failure.
      if (k == kOutputKind4) {
        const int32_t code = AttachUserInkTable(record, lut, lutSet->mode, &in.jobValues, job.setting, c, &job.inkSet,
                                                in.pool);
        if (code != 0) return Record(code);
      }
    } else if (channels == kToningChannelCount) {
      record->toning = BuildToningChain(lutSet, lutSet->mode, conversion, &stageRecord, &in.option.abwp_adj,
                                        &job.inkSet, in.pool);
      if (record->toning == nullptr) return Record(kChainToningFailed);
    } else {
      return Record(kChainChannels);
    }
    // Stored only once the record is complete, so a failed class never leaves a half-built record
    // in the array.
    out[c] = record;
  }
  return 0;
}

// The order of the steps matters. Dot-size sets come first because the inks' double gammas are
// read from them, and the colour chains take those gammas as input. Any failure gives null for the
// whole object.
BandProcessing* CreateBandProcessing(const JobContext& job, const BandStages* stages) {
  EngineInstance& in = job.in;
  const int32_t classes = in.classCount;
  if (stages == nullptr || job.set.row == nullptr || classes < 1 || classes > kClassesMax) return nullptr;
  auto* p = PoolAllocRecord<BandProcessing>(in.pool);
  if (p == nullptr) return nullptr;
  p->classCount = classes;
  p->doubleGammaAt0 = job.set.row->doubleGamma0;
  p->doubleGammaAt255 = job.set.row->doubleGamma255;
  // A zero double gamma at either end means the mode row has no usable value, and the job is
  // refused before any set is built.
  if (p->doubleGammaAt0 == 0 || p->doubleGammaAt255 == 0) return nullptr;
  int32_t dutyKind = 0;
  if (GetDutyKind(&dutyKind, in.jobValues.dutyBlocks, classes, &job.inkSet) != 0) return nullptr;
  // Both ink tables get an array of one pointer per class. Table 1 may stay empty, but the test
  // after the loop demands class 0 of table 0.
  for (int32_t t = 0; t < 2; ++t) {
    p->dotSizes[t] = static_cast<DotSizeEntry**>(PoolAllocRecord(in.pool, sizeof(DotSizeEntry*) * classes));
    if (p->dotSizes[t] == nullptr || BuildDotSizeSets(p->dotSizes[t], job, t, dutyKind) != 0) return nullptr;
  }
  if (p->dotSizes[0][0] == nullptr) return nullptr;
  // The inks' double gammas at 0 and 255 per class, as the chains read them (class × 64 + ink).
  int32_t doubleGammas[kClassesMax * kDoubleGammaPerClass] = {};
  // Each class has two halves, values at 0 first and values at 255 from offset 32. For class 1,
  // ink 3 goes to index 67 and index 99.
  for (int32_t c = 0; c < classes; ++c) {
    InkDoubleGammas g;
    GetInkDoubleGamma(p->dotSizes[0][c], &job.inkSet, 255, g);
    for (int32_t k = 0; k < kMaxInks; ++k) {
      doubleGammas[c * kDoubleGammaPerClass + k] = g.sml0[k];
      doubleGammas[c * kDoubleGammaPerClass + 32 + k] = g.sml255[k];
    }
  }
  p->chains = static_cast<ClassLutRecord**>(PoolAllocRecord(in.pool, sizeof(ClassLutRecord*) * classes));
  if (p->chains == nullptr) return nullptr;
  const int32_t kind = stages->separation->kind;
  // Other separation kinds get the pointer array without any chain built into it, so a reader of
  // `chains` has to allow for null entries.
  if (kind == kSeparationRgb || kind == kSeparationCmyk || kind == kSeparationGray) {
    if (BuildColorChains(p->chains, job, stages, doubleGammas) != 0 || p->chains[0] == nullptr) return nullptr;
  }
  p->dithers = static_cast<DitherEntry**>(PoolAllocRecord(in.pool, sizeof(DitherEntry*) * classes));
  if (p->dithers == nullptr ||
      BuildBandDitherSets(p->dithers, &job.set, classes, &in.halftone, stages->separation, in.outputKind, job.setting,
                          &job.inkSet, in.pool) != 0 ||
      p->dithers[0] == nullptr)
    return nullptr;
  return p;
}

// Reads the band stages from the instance, so they must have been built and stored there first.
// The void pointer is cast without a check and has to be a BandStages.
void* BuildBandProcessing(EngineInstance& in, ModeResourceSet& set, const InkSet& inkSet,
                          const VEX_CPR_JOB_SETTING& setting) {
  return CreateBandProcessing(JobContext{in, set, inkSet, setting}, static_cast<const BandStages*>(in.bandStages));
}

// Needs both the stages and the band processing already stored in the instance. The mode's
// resource set is not used, but the parameter keeps the signature equal to that of the other
// builders.
void* BuildHostHalftone(EngineInstance& in, ModeResourceSet&, const InkSet& inkSet,
                        const VEX_CPR_JOB_SETTING& setting) {
  return CreateHostHalftone(static_cast<BandStages*>(in.bandStages), static_cast<BandProcessing*>(in.bandProcessing),
                            &in.image, &in.halftone, &in.option, &in.jobValues, &setting, &inkSet, in.pool);
}

// Takes the chains and dot-size sets from the stored band processing, so it has to follow
// BuildBandProcessing.
void* BuildSlutOutput(EngineInstance& in, ModeResourceSet& set, const InkSet& inkSet,
                      const VEX_CPR_JOB_SETTING& setting) {
  return BuildSlutInstance(static_cast<const BandProcessing*>(in.bandProcessing), &set,
                           static_cast<BandStages*>(in.bandStages), &in.halftone, setting, &inkSet, in.pool);
}

// Like the other output builders it depends on the stored band processing, here read-only, and
// leaves the resource set unused.
void* BuildKind4Output(EngineInstance& in, ModeResourceSet&, const InkSet& inkSet, const VEX_CPR_JOB_SETTING& setting) {
  return CreateKind4Output(static_cast<const BandProcessing*>(in.bandProcessing),
                           static_cast<const BandStages*>(in.bandStages), &in.halftone, setting, &inkSet, in.pool);
}

} // namespace halftone
