// Element nodes of lookup-table tags: lut16 (mft2), lut8 (mft1), mAB and mBA.
#include <cmath>
#include <cstring>
#include <vector>

#include "icc/IccElement.h"

namespace icc {
namespace {

// Entries of a tabulated curve when a curve set mixes tables and functions.
constexpr int32_t kTabulatedEntries = 4096;

// A join of `count` children taken from `nodes` (straight through from `previous` where null).
IccElement* Join(IccElementList* list, IccElement* previous, IccElement* const* nodes, int32_t count, int32_t space) {
  IccElement* join = IccAddElement(list, kIccNodeJoin, count, count, space, space);
  if (join == nullptr) return nullptr;
  for (int32_t c = 0; c < count; ++c)
    join->children[c] = nodes[c] != nullptr ? IccElementChild{nodes[c], c} : IccElementChild{previous, c};
  return join;
}

// A 3x3 matrix (with offsets) on channels 0-2 of `space`; with more channels a join passes the rest.
IccElement* MatrixNode(IccElementList* list, IccElement* previous, const IccFixed* values, int32_t channels,
                       int32_t space = kIccSigXyz) {
  IccElement* m = IccAddElement(list, kIccNodeMatrix, 3, 3, space, space);
  if (m == nullptr) return previous;
  std::memcpy(m->matrix, values, 12 * sizeof(IccFixed));
  for (int32_t c = 0; c < 3; ++c) m->children[c] = {previous, c};
  if (channels < 4) return m;
  IccElement* join = IccAddElement(list, kIccNodeJoin, channels, channels, space, space);
  if (join == nullptr) return m;
  for (int32_t c = 0; c < channels; ++c) join->children[c] = c < 3 ? IccElementChild{m, c} : IccElementChild{previous, c};
  return join;
}

// One shared one-input table of `channels` outputs, read by one node per channel.
IccElement* SharedCurves(IccElementList* list, IccElement* previous, IccClut* table, int32_t channels,
                         int32_t tableKind, int32_t space, IccElement** nodes) {
  if (table == nullptr) return nullptr;
  if (IccElementListAdd(list, table, kIccPieceTable) != 0) {
    IccFree(table);
    return nullptr;
  }
  for (int32_t c = 0; c < channels; ++c) {
    nodes[c] = IccAddElement(list, kIccNodeClut, 1, channels, space, space);
    if (nodes[c] == nullptr) return nullptr;
    nodes[c]->table = table;
    nodes[c]->tableKind = tableKind;
    nodes[c]->children[0] = {previous, c};
  }
  return nodes[0];
}

// The CLUT node over `table` with `inputs` children (kind 3 when the table could not be built).
IccElement* ClutNode(IccElementList* list, IccElement* const* inputs, IccElement* previous, int32_t in, int32_t out,
                     IccClut* table, int32_t inCode, int32_t outCode) {
  IccElement* node = IccAddElement(list, table != nullptr ? kIccNodeClut : kIccNodeJoin, in, out, inCode, outCode);
  if (node == nullptr) {
    IccFree(table);
    return nullptr;
  }
  if (table != nullptr && IccElementListAdd(list, table, kIccPieceTable) != 0) {
    IccFree(table);
    table = nullptr;
    node->kind = kIccNodeJoin;
  }
  node->table = table;
  for (int32_t c = 0; c < in; ++c)
    node->children[c] = inputs != nullptr && inputs[c] != nullptr ? IccElementChild{inputs[c], c} : IccElementChild{previous, c};
  return node;
}

template <class Record> IccElement* FromMft(IccElement* previous, const Record* r, IccElementList* list, int32_t inCode,
                                            int32_t outCode) {
  const int32_t in = r->inputs, out = r->outputs, grid = r->gridPoints;
  int32_t n = 256, m = 256;
  if constexpr (requires { r->inputEntries; }) {
    n = r->inputEntries;
    m = r->outputEntries;
  }
  if (grid < 2 || n < 2 || m < 2) return nullptr;
  IccElement* current = previous;
  // The matrix works on three channels (XYZ input); on fewer it would read channels that are not there.
  if (in >= 3) {
    IccFixed values[12] = {};
    std::memcpy(values, r->matrix, 9 * sizeof(IccFixed));
    if (IccIsIdentityMatrix(values) == 0) current = MatrixNode(list, current, values, in);
  }
  auto makeTable = [&](int32_t inputs, int32_t points, int32_t outputs, const auto* data) -> IccClut* {
    if constexpr (sizeof(*data) == 2) return IccNewUniformClut16(inputs, points, outputs, data);
    else return IccNewUniformClut8(inputs, points, outputs, data);
  };
  std::vector<IccElement*> inCurves(static_cast<size_t>(in), nullptr);
  const bool haveIn = SharedCurves(list, current, makeTable(1, n, in, r->inputTables), in, kIccTableInputCurve, inCode,
                                   inCurves.data()) != nullptr;
  IccElement* clut = ClutNode(list, haveIn ? inCurves.data() : nullptr, current, in, out,
                              makeTable(in, grid, out, r->clut), inCode, outCode);
  if (clut == nullptr) return current;
  std::vector<IccElement*> outCurves(static_cast<size_t>(out), nullptr);
  if (SharedCurves(list, clut, makeTable(1, m, out, r->outputTables), out, kIccTableOutputCurve, outCode,
                   outCurves.data()) == nullptr)
    return clut;
  IccElement* join = Join(list, clut, outCurves.data(), out, outCode);
  return join != nullptr ? join : clut;
}

struct CurveInfo {
  bool para;
  uint32_t entries; // curv only
};

CurveInfo Describe(const void* curve) {
  const auto* head = static_cast<const IccTypeHead*>(curve);
  if (IccSigEquals(head->signature, "para")) return {true, 0};
  return {false, static_cast<const IccCurvRecord*>(curve)->count};
}

// A curv or para curve sampled into a table of kTabulatedEntries values.
IccClut* Tabulate(const void* curve) {
  IccClut* t = IccNewClut1(kTabulatedEntries);
  if (t == nullptr) return nullptr;
  IccElement scratch{};
  IccElementList none{};
  const CurveInfo info = Describe(curve);
  if (!info.para && info.entries >= 2) {
    const auto* curv = static_cast<const IccCurvRecord*>(curve);
    const uint16_t* v = IccCurvEntries(curv);
    for (int32_t i = 0; i < kTabulatedEntries; ++i) {
      const double pos = static_cast<double>(i) * (info.entries - 1) / (kTabulatedEntries - 1);
      const auto k = static_cast<uint32_t>(pos);
      const double frac = pos - k;
      const double y = k + 1 < info.entries ? v[k] + (v[k + 1] - v[k]) * frac : v[k];
      t->values[i] = static_cast<int32_t>(y + 0.5);
    }
    return t;
  }
  if (info.para || info.entries == 1) IccCurveFromCurvOrPara(&scratch, curve, &none);
  else scratch.curve = {0, 1.0, 0, 0, 0, 0, 0, 0, 0};
  for (int32_t i = 0; i < kTabulatedEntries; ++i)
    t->values[i] = static_cast<int32_t>(IccEvalParametric(scratch.curve, static_cast<double>(i) / (kTabulatedEntries - 1)) * 65535.0 + 0.5);
  return t;
}

// A curve set of an mAB/mBA tag as a join. The set is kept of one node kind, so that it flattens
// into one record: functions stay functions, a set that holds any sampled table is sampled whole;
// an empty curv reads as the identity inside a set that has other curves.
IccElement* CurveSet(IccElementList* list, IccElement* previous, const void* const* curves, int32_t count, int32_t space) {
  bool any = false, sampled = false, allEmpty = true;
  for (int32_t c = 0; c < count; ++c) {
    if (curves[c] == nullptr) continue;
    any = true;
    const CurveInfo info = Describe(curves[c]);
    if (!info.para && info.entries >= 2) sampled = true;
    if (info.para || info.entries > 0) allEmpty = false;
  }
  if (!any || allEmpty) return previous;
  std::vector<IccElement*> nodes(static_cast<size_t>(count), nullptr);
  for (int32_t c = 0; c < count; ++c) {
    IccElement* node = IccAddElement(list, kIccNodeJoin, 1, count, space, space);
    if (node == nullptr) return previous;
    node->children[0] = {previous, c};
    int32_t ok = 0;
    if (curves[c] == nullptr) {
      ok = 0;
    } else if (sampled) {
      const CurveInfo info = Describe(curves[c]);
      if (!info.para && info.entries >= 2)
        ok = IccCurveFromCurvOrPara(node, curves[c], list);
      else {
        IccClut* t = Tabulate(curves[c]);
        ok = t != nullptr && IccElementListAdd(list, t, kIccPieceTable) == 0;
        if (ok != 0) {
          node->kind = kIccNodeSampledCurve;
          node->table = t;
          node->tableKind = kIccTableInputCurve;
        } else {
          IccFree(t);
        }
      }
    } else {
      ok = IccCurveFromCurvOrPara(node, curves[c], list);
      if (ok == 0) { // an empty curv: the identity function
        node->kind = kIccNodeParametric;
        node->curve = {0, 1.0, 0, 0, 0, 0, 0, 0, 0};
        ok = 1;
      }
    }
    // A curve that cannot be built leaves its channel straight through.
    if (ok != 0) nodes[static_cast<size_t>(c)] = node;
  }
  IccElement* join = Join(list, previous, nodes.data(), count, space);
  return join != nullptr ? join : previous;
}

IccClut* LutAbClut(const IccLutClutRecord* c, int32_t in, int32_t out) {
  int32_t grid[kIccMaxLutChannels];
  for (int32_t i = 0; i < in; ++i) grid[i] = c->grid[i];
  if (c->precision == 2) return IccNewClut16(in, grid, out, static_cast<const uint16_t*>(IccLutClutSamples(c)));
  return IccNewClut8(in, grid, out, static_cast<const uint8_t*>(IccLutClutSamples(c)));
}

IccElement* FromLutAb(IccElement* previous, const IccLutAbRecord* r, bool aToB, IccElementList* list, int32_t inCode,
                      int32_t outCode) {
  const IccLutAbView v = IccViewLutAb(r, aToB);
  const int32_t in = v.inputs, out = v.outputs;
  if (v.clut != nullptr) {
    for (int32_t i = 0; i < in; ++i)
      if (v.clut->grid[i] < 2) return nullptr;
  } else if (in != out) {
    return nullptr; // without a CLUT nothing maps the input channels onto the output ones
  }
  IccElement* current = previous;
  auto clutStep = [&]() {
    if (v.clut == nullptr) return;
    IccElement* node = ClutNode(list, nullptr, current, in, out, LutAbClut(v.clut, in, out), inCode, outCode);
    if (node != nullptr) current = node;
  };
  // The matrix works on the encoded values of whatever space the PCS side has (XYZ or Lab alike).
  auto matrixStep = [&](int32_t channels, int32_t space) {
    if (v.matrix != nullptr && IccIsIdentityMatrix(v.matrix) == 0 && channels >= 3)
      current = MatrixNode(list, current, v.matrix, channels, space);
  };
  if (aToB) {
    if (v.a != nullptr) current = CurveSet(list, current, v.a, in, inCode);
    clutStep();
    current = CurveSet(list, current, v.m, out, outCode);
    matrixStep(out, outCode);
    current = CurveSet(list, current, v.b, out, outCode);
  } else {
    current = CurveSet(list, current, v.b, in, inCode);
    matrixStep(in, inCode);
    current = CurveSet(list, current, v.m, in, inCode);
    clutStep();
    current = CurveSet(list, current, v.a, out, outCode);
  }
  return current;
}

} // namespace

IccElement* IccElementsFromLutTag(IccElement* previous, const IccTagRecord* tag, IccElementList* list, int32_t inCode,
                                  int32_t outCode) {
  if (tag == nullptr || list == nullptr) return nullptr;
  const IccTypeHead* record = IccTypeRecordOf(tag);
  int32_t in = 0, out = 0;
  switch (tag->typeIndex) {
  case kIccTypeMft2: {
    const auto* r = reinterpret_cast<const IccMft2Record*>(record);
    in = r->inputs;
    out = r->outputs;
    break;
  }
  case kIccTypeMft1: {
    const auto* r = reinterpret_cast<const IccMft1Record*>(record);
    in = r->inputs;
    out = r->outputs;
    break;
  }
  case kIccTypeMab:
  case kIccTypeMba: {
    const auto* r = reinterpret_cast<const IccLutAbRecord*>(record);
    in = r->inputs;
    out = r->outputs;
    break;
  }
  default: return nullptr; // a tag of another type is never read as a lookup table
  }
  // The tag's channels must be the side's: a lut that misfits its spaces is refused.
  if (in != IccChannelsOfSpaceCode(inCode) || out != IccChannelsOfSpaceCode(outCode)) return nullptr;
  switch (tag->typeIndex) {
  case kIccTypeMft2:
    return FromMft(previous, reinterpret_cast<const IccMft2Record*>(record), list, inCode, outCode);
  case kIccTypeMft1:
    return FromMft(previous, reinterpret_cast<const IccMft1Record*>(record), list, inCode, outCode);
  default:
    return FromLutAb(previous, reinterpret_cast<const IccLutAbRecord*>(record), tag->typeIndex == kIccTypeMab, list,
                     inCode, outCode);
  }
}

} // namespace icc
