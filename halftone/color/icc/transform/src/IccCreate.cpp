// The caller's transform creation: argument and option checks, the link, and for CMYK-to-CMYK
// pairs with ink options the auxiliary transforms folded into the main table.
#include "IccLinkParts.h"
#include "icc/transform/CmykPrecompute.h"
#include "icc/transform/IccTransformApi.h"

namespace icc {
namespace {

constexpr uint32_t kCmykOptions = kIccOptBlackHandling | kIccOptCyanPure | kIccOptMagentaPure | kIccOptYellowPure;
constexpr uint32_t kAnyOption = kIccOptBlackPoint | kIccOptBlackHandling | kIccOptEngineParams |
                                kIccOptNoGrayCorrection | kIccOptCyanPure | kIccOptMagentaPure | kIccOptYellowPure |
                                kIccOptInputCurves | kIccOptOutputCurves | kIccOptDeviceToPcs | kIccOptPcsToDevice;

int32_t CheckArguments(const IccProfileEntry* entries, int32_t count, int32_t level,
                       const IccTransformOptions* options) {
  if (!entries || count <= 0) return kIccBadArgument;
  const uint32_t flags = options ? options->flags : 0;
  if (flags & (kIccOptDeviceToPcs | kIccOptPcsToDevice)) {
    if (count != 1 || !entries[0].profile) return kIccBadArgument;
  } else if (flags & kIccOptMarkOutput) {
    if (count > 2) return kIccBadArgument;
    for (int32_t i = 0; i < count; ++i)
      if ((entries[i].intent != 1 && entries[i].intent != 3) || !entries[i].profile) return kIccBadArgument;
  } else {
    if (count > 5) return kIccBadArgument;
    for (int32_t i = 0; i < count; ++i)
      if (entries[i].intent < 0 || entries[i].intent > 3 || !entries[i].profile) return kIccBadArgument;
  }
  if (level < 0 || level > 4 || !options) return kIccBadArgument;
  return kIccOk;
}

void DeleteAux(IccTransform*& t) {
  if (t) IccDeleteTransform(t);
  t = nullptr;
}

} // namespace

int32_t IccCheckTransformFlags(IccTransformOptions* options) {
  if (!options) return kIccBadArgument;
  uint32_t& flags = options->flags;
  if (flags == 0) return kIccOk;
  if (flags & kIccOptMarkOutput) {
    if (flags & (kIccOptDeviceToPcs | kIccOptPcsToDevice)) return kIccBadArgument;
    flags = kIccOptMarkOutput;
    return (options->markValue == -1 || (options->markValue >= 0 && options->markValue <= 255)) ? kIccOk
                                                                                                  : kIccBadArgument;
  }
  const int groups = ((flags & kCmykOptions) != 0) + ((flags & kIccOptDeviceToPcs) != 0) +
                     ((flags & kIccOptPcsToDevice) != 0);
  if (groups > 1) return kIccBadArgument;
  return (flags & kAnyOption) ? kIccOk : kIccBadArgument;
}

int32_t IccCombineCmykTransforms(int32_t combineMode, IccTransform* auxSaturation, IccTransform* auxAbsolute,
                                 IccTransform* auxLinkAbsolute, IccTransform* main, uint32_t bits) {
  const auto fail = [&](int32_t code, bool saturationToo) {
    if (saturationToo) DeleteAux(auxSaturation);
    DeleteAux(auxAbsolute);
    DeleteAux(auxLinkAbsolute);
    return code;
  };
  if (!main || !main->stage || main->stage->kind != kIccStageSampled || !auxSaturation || !auxSaturation->stage ||
      auxSaturation->stage->kind != kIccStageSampled)
    return fail(kIccBadArgument, true);
  SampledClut& table = main->stage->clut;
  SampledClut& proof = auxSaturation->stage->clut;
  if (table.valueKind < 0 || table.valueKind > 2) return fail(kIccOther, true);
  if (table.nodePositions == nullptr && main->stage->tables.tables) table.nodePositions = main->stage->tables.tables;
  if (bits & 0x1) {
    if (proof.inputSpace != kIccSpaceCmyk || table.inputSpace != kIccSpaceCmyk || table.outputSpace != kIccSpaceCmyk)
      return fail(kIccBadArgument, true);
    if (proof.outputSpace == kIccSpaceXyz && ConvertClutXyzToLab(proof, auxSaturation->majorVersion) != 0)
      return fail(kIccBadArgument, true);
    if (proof.outputSpace != kIccSpaceLab) return fail(kIccBadArgument, true);
    const int32_t r = combineMode == 1 ? PrecomputeCmykLut(proof, table, main->stage->maxInk)
                                       : ApplyTotalInkLimit(proof, table, main->stage->maxInk);
    if (r != 0) return fail(r, true);
    main->auxAbsolute = auxAbsolute;
    main->auxLinkAbsolute = auxLinkAbsolute;
  } else {
    DeleteAux(auxAbsolute);
    DeleteAux(auxLinkAbsolute);
  }
  if (bits & (kIccOptCyanPure | kIccOptMagentaPure | kIccOptYellowPure)) {
    if (ApplyCmykOptions(bits, proof, table, auxSaturation->majorVersion) != 0) {
      DeleteAux(auxSaturation);
      if (bits & 0x1) {
        DeleteAux(main->auxAbsolute);
        DeleteAux(main->auxLinkAbsolute);
      }
      return kIccBadArgument;
    }
  }
  main->auxSaturation = auxSaturation;
  return kIccOk;
}

int32_t IccCreateTransform(IccProfileEntry* entries, int32_t count, int32_t level, IccTransformOptions* options,
                           IccTransform** out) {
  if (!out) return kIccBadArgument;
  *out = nullptr;
  if (const int32_t r = CheckArguments(entries, count, level, options); r != 0) return r;
  if (const int32_t r = IccCheckTransformFlags(options); r != 0) return r;
  bool cmykPair = false;
  if (count == 2) {
    int32_t first = 0, second = 0;
    if (const int32_t r = IccGetProfileSpace(&entries[0], 1, &first); r != 0) return r;
    if (const int32_t r = IccGetProfileSpace(&entries[1], 1, &second); r != 0) return r;
    cmykPair = first == kIccSigCmyk && second == kIccSigCmyk && (options->flags & kCmykOptions);
    if (cmykPair) level = 1;
  }
  if (const int32_t r = IccLinkProfiles(entries, count, level, options, out); r != 0) return r;
  if (!cmykPair) return kIccOk;

  IccTransformOptions aux{};
  aux.flags = options->flags & kIccOptBlackPoint;
  IccProfileEntry second[1] = {entries[1]};
  IccProfileEntry both[2] = {entries[0], entries[1]};
  IccTransform *saturation = nullptr, *absolute = nullptr, *linkAbsolute = nullptr;
  int32_t r = IccLinkProfiles(second, 1, 2, &aux, &saturation);
  if (r == 0) {
    second[0] = entries[1];
    r = IccLinkProfiles(second, 1, 3, &aux, &absolute);
  }
  if (r == 0) r = IccLinkProfiles(both, 2, 3, &aux, &linkAbsolute);
  if (r != 0) {
    DeleteAux(saturation);
    DeleteAux(absolute);
    DeleteAux(linkAbsolute);
    return r;
  }
  const uint32_t bits = ((options->flags & kIccOptBlackHandling) ? 0x1u : 0u) |
                        (options->flags & (kIccOptCyanPure | kIccOptMagentaPure | kIccOptYellowPure));
  return IccCombineCmykTransforms(options->combineMode, saturation, absolute, linkAbsolute, *out, bits);
}

} // namespace icc
