// Black points for black point compensation: the private wqbk tag, or rules on the profile's
// class, colour space and intent with small probe transforms (PCS -> device -> PCS) and a
// least-squares fit of the dark end of the lightness response.
#include <algorithm>
#include <cmath>

#include "IccLinkParts.h"
#include "icc/transform/Interpolation.h"
#include "icc/transform/TransformEngine.h"

namespace icc {
namespace {

constexpr double kNeutral = 128.0 / 255.0;
constexpr double kD50[3] = {0.9642, 1.0, 0.82491};

struct Lab {
  double l = 0, a = kNeutral, b = kNeutral;
};

// Triple k of the profile's wqbk tag as Lab (normalised) and XYZ; false without the tag.
bool WqbkTriple(const IccProfile* profile, int32_t k, Lab* lab, double xyz[3]) {
  IccParsedTag tag;
  if (IccReadTagByName(profile, "wqbk", &tag) != 0 || !IccSigEquals(tag.Type()->signature, "wqbk")) return false;
  const auto* w = reinterpret_cast<const IccWqbkRecord*>(tag.Type());
  for (int c = 0; c < 3; ++c) xyz[c] = IccFixedDouble(w->xyz[k][c]);
  double lab3[3];
  IccXyzToLab(xyz, lab3);
  *lab = {lab3[0] / 100, lab3[1] / 255, lab3[2] / 255};
  return true;
}

int32_t WqbkIndex(int32_t intent) { return intent == 0 ? 0 : intent == 1 ? 1 : intent == 2 ? 3 : 2; }

int32_t Fix16(double v) {
  const double f = std::trunc(v * 65536 + (v < 0 ? -0.5 : 0.5));
  return f > 2147483647.0 ? INT32_MAX : f < -2147483648.0 ? INT32_MIN : int32_t(f);
}

void StoreBlack(const Lab& lab, const double* xyzGiven, IccBlackPoint* out) {
  double xyz[3];
  if (xyzGiven) {
    std::copy(xyzGiven, xyzGiven + 3, xyz);
  } else {
    const double l[3] = {lab.l, lab.a, lab.b};
    IccLabToXyz(l, xyz);
  }
  *out = {Fix16(lab.l), 65536, Fix16(xyz[0]), 65536, Fix16(xyz[1]), 65536, Fix16(xyz[2]), 65536};
}

// One Lab colour through the probe [first, second].
int32_t ProbeBlack(const IccProfileEntry& first, const IccProfileEntry& second, const Lab& in, Lab* out) {
  SampledClut probe{};
  if (const int32_t r = IccBuildProbeTransform(first, second, &probe); r != 0) return r;
  int32_t version = 0;
  IccGetMajorVersion(first.profile, &version);
  const double lab[3] = {in.l, in.a, in.b};
  double result[3];
  const int32_t r = IccTransformPoint(&probe, version, lab, result);
  FreeStageData(&probe);
  if (r == 0) *out = {result[0], result[1], result[2]};
  return r;
}

// A CLUT value of the first CLUT of a lookup-table tag at its first or last node, in 0..1;
// negative when the tag has no such value.
double ClutValue(const IccTypeHead* type, bool lastNode, int32_t channel) {
  if (!type) return -1;
  const auto nodeOf = [&](int32_t inputs, const uint8_t* grids, int32_t uniform) {
    uint64_t nodes = 1;
    for (int32_t i = 0; i < inputs; ++i) nodes *= uint64_t(grids ? grids[i] : uniform);
    return lastNode && nodes > 0 ? nodes - 1 : 0;
  };
  if (IccSigEquals(type->signature, "mft2")) {
    const auto* t = reinterpret_cast<const IccMft2Record*>(type);
    if (!t->clut || channel >= t->outputs || t->gridPoints < 1) return -1;
    return t->clut[nodeOf(t->inputs, nullptr, t->gridPoints) * t->outputs + uint64_t(channel)] / 65535.0;
  }
  if (IccSigEquals(type->signature, "mft1")) {
    const auto* t = reinterpret_cast<const IccMft1Record*>(type);
    if (!t->clut || channel >= t->outputs || t->gridPoints < 1) return -1;
    return t->clut[nodeOf(t->inputs, nullptr, t->gridPoints) * t->outputs + uint64_t(channel)] / 255.0;
  }
  if (IccSigEquals(type->signature, "mAB ")) {
    const auto* t = reinterpret_cast<const IccLutAbRecord*>(type);
    const IccLutAbView view = IccViewLutAb(t, true);
    if (!view.clut || channel >= view.outputs || view.inputs < 1 || view.inputs > 16) return -1;
    for (int32_t i = 0; i < view.inputs; ++i)
      if (view.clut->grid[i] < 1) return -1;
    const uint64_t at = nodeOf(view.inputs, view.clut->grid, 0) * uint64_t(view.outputs) + uint64_t(channel);
    if (view.clut->precision == 1) return static_cast<const uint8_t*>(IccLutClutSamples(view.clut))[at] / 255.0;
    return static_cast<const uint16_t*>(IccLutClutSamples(view.clut))[at] / 65535.0;
  }
  if (IccSigEquals(type->signature, "mBA ")) return 0;
  return -1;
}

Lab DetectBlack(const IccProfileEntry& p, int32_t pcsCode, int32_t dataCode) {
  Lab black;
  if (pcsCode != kIccSigXyz && pcsCode != kIccSigLab) return black;
  char a2b[5], b2a[5];
  IccIntentTagNames(p.intent, a2b, b2a);
  IccParsedTag tag;
  const int32_t channel = pcsCode == kIccSigXyz ? 1 : 0;
  double v = -1;
  if (dataCode == kIccSigRgb || dataCode == kIccSigGray) {
    if (IccReadTagByName(p.profile, a2b, &tag) != 0) return black;
    v = ClutValue(tag.Type(), false, channel);
    if (v < 0) return black;
  } else if (dataCode == kIccSigCmyk && IccHasTag(p.profile, a2b) && IccHasTag(p.profile, b2a)) {
    v = IccReadTagByName(p.profile, a2b, &tag) == 0 ? ClutValue(tag.Type(), true, channel) : 0;
    if (v < 0) v = 0;
  } else {
    v = 0;
  }
  if (pcsCode == kIccSigLab) {
    black.l = v;
  } else {
    const double xyz[3] = {0, v, 0};
    double lab[3];
    IccXyzToLab(xyz, lab);
    black = {lab[0] / 100, lab[1] / 255, lab[2] / 255};
  }
  return black;
}

int32_t GetBlack(const IccProfileEntry& p, int32_t pcsCode, int32_t dataCode, Lab* out) {
  if (dataCode == kIccSigCmyk && p.intent == 1) return ProbeBlack({p.profile, 0}, {p.profile, 1}, Lab{}, out);
  if (dataCode == kIccSigLab) {
    *out = Lab{};
    return kIccOk;
  }
  *out = DetectBlack(p, pcsCode, dataCode);
  return kIccOk;
}

int32_t EstimateBlack(const IccProfileEntry& p, int32_t pcsCode, int32_t dataCode, Lab* out) {
  Lab initial;
  if (p.intent == 1)
    if (const int32_t r = GetBlack(p, pcsCode, dataCode, &initial); r != 0) return r;
  SampledClut probe{};
  if (const int32_t r = IccBuildProbeTransform(p, {p.profile, 1}, &probe); r != 0) return r;
  int32_t version = 0;
  IccGetMajorVersion(p.profile, &version);
  double x[256], y[256];
  const double a = std::clamp(initial.a, 78.0 / 255, 178.0 / 255), b = std::clamp(initial.b, 78.0 / 255, 178.0 / 255);
  for (int k = 0; k < 256; ++k) {
    const double in[3] = {k / 255.0, a, b};
    double result[3];
    IccTransformPoint(&probe, version, in, result);
    x[k] = 100.0 * k / 255;
    y[k] = 100.0 * result[0];
  }
  FreeStageData(&probe);
  for (int k = 254; k >= 1; --k) y[k] = std::min(y[k], y[k + 1]);
  const double hi = y[255], lo = y[0];
  *out = {0, initial.a, initial.b};
  if (!(hi > lo)) return kIccOk;
  if (p.intent == 1) {
    bool near = true;
    for (int k = 0; k < 256; ++k)
      if (x[k] > lo + 0.2 * (hi - lo) && !(std::fabs(x[k] - y[k]) < 4)) near = false;
    if (near) {
      *out = initial;
      return kIccOk;
    }
  }
  double px[256], py[256];
  int32_t n = 0;
  const double low = p.intent == 1 ? 0.1 : 0.03, high = p.intent == 1 ? 0.5 : 0.25;
  for (int k = 0; k < 256; ++k) {
    const double v = (y[k] - lo) / (hi - lo);
    if (v >= low && v < high) {
      px[n] = x[k];
      py[n] = v;
      ++n;
    }
  }
  if (n < 4) return kIccOk;
  out->l = std::max(0.0, IccFitBlackPointCurve(n, px, py) / 100);
  return kIccOk;
}

} // namespace

void IccXyzToLab(const double xyz[3], double lab[3]) {
  const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787037037037037 * t + 0.1379310344827586; };
  const double fx = f(xyz[0] / kD50[0]), fy = f(xyz[1]), fz = f(xyz[2] / kD50[2]);
  lab[0] = 116 * fy - 16;
  lab[1] = 500 * (fx - fy) + 128;
  lab[2] = 200 * (fy - fz) + 128;
}

void IccLabToXyz(const double lab[3], double xyz[3]) {
  const auto g = [](double t) {
    const double v = t > 0.2068930344229638 ? t * t * t : (t - 0.1379310344827586) * 0.12841854934601665;
    return v < 0 ? 0.0 : v;
  };
  const double fy = (100 * lab[0] + 16) / 116;
  xyz[0] = g(fy + (255 * lab[1] - 128) / 500) * kD50[0];
  xyz[1] = g(fy);
  xyz[2] = g(fy - (255 * lab[2] - 128) / 200) * kD50[2];
}

int32_t IccBuildProbeTransform(const IccProfileEntry& first, const IccProfileEntry& second, SampledClut* out) {
  *out = {};
  for (const IccProfileEntry* e : {&first, &second}) {
    int32_t deviceClass = 0;
    if (const int32_t r = IccGetProfileSpace(e, 0, &deviceClass); r != 0) return r;
    if (deviceClass == kIccClassLink || deviceClass == kIccClassAbstract || deviceClass == kIccClassNamedColor)
      return kIccNotSupported;
  }
  IccSideRecord sides[2];
  if (const int32_t r = IccReadPipeline(first, first, 1, 0, &sides[0]); r != 0) return r;
  if (const int32_t r = IccReadPipeline(second, second, 0, 0, &sides[1]); r != 0) return r;
  IccElementChain chains[2]{};
  int32_t r = IccBuildElementChain(sides, 2, chains);
  IccStageList records{};
  if (r == 0) r = IccFlattenElements(chains, 2, &records) != 0 ? kIccNotUsable : kIccOk;
  IccFreeChains(chains, 2);
  if (r != 0) return r;
  if (records.count < 1) {
    IccFreeStages(&records);
    return kIccNotUsable;
  }
  int32_t grids[15];
  std::fill(grids, grids + 15, 17);
  const SamplingPlan plan{kGridUniform, 2, 16, grids, {}};
  // The probe takes and gives Lab: an XYZ end is converted at the grid (line flags alone would
  // sample an XYZ profile's probe in XYZ, which the Lab points then misread).
  uint32_t flags = kEvalLine;
  if (records.records[0].inputSpace == kIccSpaceXyz) flags |= kEvalLabIn;
  if (records.records[records.count - 1].outputSpace == kIccSpaceXyz) flags |= kEvalLabOut | kEvalEndsInXyz;
  r = EvaluateStages(plan, records, flags, out, 0);
  IccFreeStages(&records);
  return r == 0 ? kIccOk : IccMapApiError(r);
}

int32_t IccTransformPoint(const SampledClut* probe, int32_t majorVersion, const double in[3], double out[3]) {
  if (!probe || !probe->values || probe->inputs != 3 || probe->outputs < 3) return kIccBadArgument;
  double x[3];
  for (int c = 0; c < 3; ++c) x[c] = std::clamp(majorVersion == 2 ? in[c] * 0.9961089494163424 : in[c], 0.0, 1.0);
  const GridDescriptor grid{2, probe->gridSizes[0], 16, probe->values};
  Interpolate3D(grid, x, out);
  if (majorVersion == 2)
    for (int c = 0; c < 3; ++c) out[c] *= 1.00390625;
  return kIccOk;
}

double IccFitBlackPointCurve(int32_t n, const double* x, const double* y) {
  if (n <= 3) return 0;
  double sx[5] = {}, sy[3] = {};
  for (int32_t i = 0; i < n; ++i) {
    double p = 1;
    for (int k = 0; k < 5; ++k) {
      sx[k] += p;
      if (k < 3) sy[k] += p * y[i];
      p *= x[i];
    }
  }
  const double m[9] = {sx[0], sx[1], sx[2], sx[1], sx[2], sx[3], sx[2], sx[3], sx[4]};
  double inv[9];
  if (IccInvert3x3(m, inv) == 0) return 0;
  const double c0 = inv[0] * sy[0] + inv[1] * sy[1] + inv[2] * sy[2];
  const double c1 = inv[3] * sy[0] + inv[4] * sy[1] + inv[5] * sy[2];
  const double c2 = inv[6] * sy[0] + inv[7] * sy[1] + inv[8] * sy[2];
  double root = 0;
  if (std::fabs(c2) >= 1e-10) {
    const double disc = c1 * c1 - 4 * c2 * c0;
    if (!(disc > 0)) return 0;
    root = (std::sqrt(disc) - c1) / (2 * c2);
  } else {
    // A straight line: its own root, none when it is flat.
    if (c1 == 0) return 0;
    root = -c0 / c1;
  }
  return root < 0 ? 0 : std::min(root, 50.0);
}

int32_t IccReadBlackPointTag(const IccProfileEntry& p, int32_t pcsCode, int32_t dataCode, IccBlackPoint* out) {
  Lab black;
  double xyz[3];
  if (WqbkTriple(p.profile, WqbkIndex(p.intent), &black, xyz)) {
    StoreBlack(black, xyz, out);
    return kIccOk;
  }
  if (p.intent != 3) {
    int32_t deviceClass = 0, version = 0;
    if (const int32_t r = IccGetProfileSpace(&p, 0, &deviceClass); r != 0) return r;
    if (const int32_t r = IccGetMajorVersion(p.profile, &version); r != 0) return r;
    if (deviceClass == kIccClassOutput && dataCode == kIccSigCmyk) {
      if (const int32_t r = ProbeBlack({p.profile, 0}, p, Lab{}, &black); r != 0) return r;
    } else if (dataCode != kIccSigLab) {
      black = DetectBlack(p, pcsCode, dataCode);
    }
    black.l = std::min(black.l, 0.5);
  }
  black.a = black.b = kNeutral;
  StoreBlack(black, nullptr, out);
  return kIccOk;
}

int32_t IccDetectOutputBlackPoint(const IccProfileEntry& p, int32_t pcsCode, int32_t dataCode, IccBlackPoint* out) {
  Lab black;
  double xyz[3];
  if (WqbkTriple(p.profile, 4 + WqbkIndex(p.intent), &black, xyz)) {
    StoreBlack(black, xyz, out);
    return kIccOk;
  }
  if (p.intent != 3) {
    char a2b[5], b2a[5];
    IccIntentTagNames(p.intent, a2b, b2a);
    IccParsedTag tag;
    bool lutTag = false;
    if (IccReadTagByName(p.profile, b2a, &tag) == 0) {
      const char* s = tag.Type()->signature;
      lutTag = IccSigEquals(s, "mft2") || IccSigEquals(s, "mft1") || IccSigEquals(s, "mAB ") || IccSigEquals(s, "mBA ");
    }
    const bool deviceData = dataCode == kIccSigRgb || dataCode == kIccSigGray || dataCode == kIccSigCmyk;
    const int32_t r = lutTag && deviceData ? EstimateBlack(p, pcsCode, dataCode, &black)
                                           : GetBlack(p, pcsCode, dataCode, &black);
    if (r != 0) return r;
    if (!(black.l >= 0) || black.l > 0.5) {
      black = {std::isnan(black.l) || black.l < 0 ? 0.0 : 0.5, kNeutral, kNeutral};
    }
  }
  StoreBlack(black, nullptr, out);
  return kIccOk;
}

} // namespace icc
