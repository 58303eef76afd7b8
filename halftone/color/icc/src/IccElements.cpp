// Element nodes, the element list, curve nodes, matrix tests and inversion, white adaptation.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "icc/IccElement.h"

namespace icc {
namespace {

constexpr int32_t kFirstCapacity = 30;

IccFixed ToFixed(double v) {
  // Out-of-range values saturate at the ends of s15.16.
  double scaled = std::floor(v * 65536.0 + 0.5);
  if (!(scaled >= -2147483648.0)) scaled = -2147483648.0;
  if (scaled > 2147483647.0) scaled = 2147483647.0;
  const auto bits = static_cast<uint32_t>(static_cast<int32_t>(scaled));
  return {static_cast<int16_t>(bits >> 16), static_cast<uint16_t>(bits & 0xFFFF)};
}

// The gamma of a one-entry curv: high byte, plus the low byte x 257 / 65536.
double CurvGamma(uint16_t entry) { return (entry >> 8) + (entry & 0xFF) * 257.0 / 65536.0; }

void SetParametric(IccElement* node, int32_t function, double g, int32_t inverse) {
  node->kind = kIccNodeParametric;
  node->curve = {};
  node->curve.function = function;
  node->curve.g = g;
  node->curve.inverse = inverse;
}

void SetFromPara(IccElement* node, const IccParaRecord* para, int32_t inverse) {
  node->kind = kIccNodeParametric;
  node->curve = {};
  node->curve.function = para->functionType;
  node->curve.inverse = inverse;
  const int32_t n = IccParaParamCount(para->functionType);
  if (n < 0) return; // other function types set nothing
  const IccFixed* p = IccParaParams(para);
  double* fields[7] = {&node->curve.g, &node->curve.a, &node->curve.b, &node->curve.c,
                       &node->curve.d, &node->curve.e, &node->curve.f};
  for (int32_t i = 0; i < n; ++i) *fields[i] = IccFixedDouble(p[i]);
}

// A sampled curve node over a new one-input table; the table joins the list.
int32_t SetSampled(IccElement* node, IccClut* table, int32_t tableKind, IccElementList* list) {
  if (table == nullptr) return 0;
  if (IccElementListAdd(list, table, kIccPieceTable) != 0) {
    IccFree(table);
    return 0;
  }
  node->kind = kIccNodeSampledCurve;
  node->table = table;
  node->tableKind = tableKind;
  return 1;
}

// The first k in 0..m whose target k * 65535 / (m - 1) (rounded down) is at least `value`:
// floor(x) >= value exactly when x >= value, so the bound is a ceiling, no search.
int32_t FirstTargetAtLeast(int64_t value, int32_t m) {
  const int64_t k = (value * (m - 1) + 65534) / 65535;
  return static_cast<int32_t>(std::min<int64_t>(k, m));
}

// The m entries of an inverse table, each equal to IccInverseCurveLookup of its target. The
// targets rise with their index, so the targets that step i holds form one index range; walking
// the steps in order and giving each target to the first step that holds it (skipping targets
// already given) gives the lookup's first-index answer in O(n + m) instead of O(n m).
void InverseTable(const uint16_t* v, int32_t n, int32_t m, int32_t* out) {
  const auto target = [m](int32_t k) { return static_cast<uint16_t>(static_cast<int64_t>(k) * 65535 / (m - 1)); };
  // next[k]: the next target from k on not yet given, path-halved; k itself while k is not given.
  std::vector<int32_t> next(static_cast<size_t>(m) + 1);
  for (int32_t k = 0; k <= m; ++k) next[static_cast<size_t>(k)] = k;
  auto find = [&](int32_t k) {
    while (next[static_cast<size_t>(k)] != k) k = next[static_cast<size_t>(k)] = next[static_cast<size_t>(next[static_cast<size_t>(k)])];
    return k;
  };
  const auto give = [&](int32_t k, int32_t value) {
    out[k] = value;
    next[static_cast<size_t>(k)] = k + 1;
  };
  // Targets below the first entry or above the last answer without a step.
  const int32_t below = FirstTargetAtLeast(v[0], m), above = FirstTargetAtLeast(int64_t{v[n - 1]} + 1, m);
  for (int32_t k = 0; k < below; ++k) give(k, IccInverseCurveLookup(v, n, target(k)));
  for (int32_t k = above; k < m; ++k) give(k, IccInverseCurveLookup(v, n, target(k)));
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t d = i == 0 ? v[0] : v[i - 1];
    if (d > v[i]) continue;
    const int32_t lo = FirstTargetAtLeast(d, m);
    const int32_t hi = FirstTargetAtLeast(int64_t{v[i]} + 1, m);
    for (int32_t k = find(lo); k < hi; k = find(k + 1)) {
      const int64_t t = target(k);
      const int64_t step = v[i] == d ? 0 : (t - d) * 65536 / (v[i] - d);
      const int64_t r = (step + static_cast<int64_t>(i) * 65536) / n;
      give(k, static_cast<int32_t>(r > 0xFFFF ? 0xFFFF : r));
    }
  }
  for (int32_t k = find(0); k < m; k = find(k + 1)) out[k] = IccInverseCurveLookup(v, n, target(k));
}

int32_t CurveFromTag(IccElement* node, const IccTagRecord* tag, IccElementList* list, int32_t inverse) {
  if (node == nullptr || tag == nullptr) return 0;
  if (tag->typeIndex == kIccTypePara) {
    SetFromPara(node, reinterpret_cast<const IccParaRecord*>(IccTypeRecordOf(tag)), inverse);
    return 1;
  }
  if (tag->typeIndex != kIccTypeCurv) return 0;
  const auto* curv = reinterpret_cast<const IccCurvRecord*>(IccTypeRecordOf(tag));
  const uint16_t* v = IccCurvEntries(curv);
  const auto n = static_cast<int32_t>(curv->count);
  if (curv->count == 0) {
    SetParametric(node, 0, 1.0, inverse);
    return 1;
  }
  if (curv->count == 1) {
    SetParametric(node, 0, CurvGamma(v[0]), inverse);
    return 1;
  }
  if (curv->count > 0x7FFFFFFFu / 2) return 0;
  if (inverse == 0) {
    IccClut* table = IccNewClut1(n);
    if (table != nullptr)
      for (int32_t i = 0; i < n; ++i) table->values[i] = v[i];
    return SetSampled(node, table, kIccTableCurv, list);
  }
  const int32_t m = n + n * 20 / 100;
  IccClut* table = IccNewClut1(m);
  if (table != nullptr) InverseTable(v, n, m, table->values);
  return SetSampled(node, table, kIccTableCurv, list);
}

} // namespace

int32_t IccElementListInit(IccElementList* list) {
  if (list == nullptr) return kIccBadArgument;
  list->count = 0;
  list->entries = static_cast<IccElementListEntry*>(IccAlloc(kFirstCapacity, sizeof(IccElementListEntry)));
  list->capacity = list->entries != nullptr ? kFirstCapacity : 0;
  return list->entries != nullptr ? kIccOk : kIccNoMemory;
}

int32_t IccElementListAdd(IccElementList* list, void* pointer, int32_t kind) {
  if (list == nullptr) return kIccBadArgument;
  if (list->count >= list->capacity) {
    const int64_t grown = 2 * static_cast<int64_t>(list->count) + 2;
    if (grown > INT32_MAX) return kIccNoMemory;
    auto* entries = static_cast<IccElementListEntry*>(IccAlloc(static_cast<uint64_t>(grown), sizeof(IccElementListEntry)));
    if (entries == nullptr) return kIccNoMemory;
    if (list->count > 0) std::memcpy(entries, list->entries, static_cast<size_t>(list->count) * sizeof *entries);
    IccFree(list->entries);
    list->entries = entries;
    list->capacity = static_cast<int32_t>(grown);
  }
  list->entries[list->count++] = {pointer, kind};
  return kIccOk;
}

void IccFreeElementList(IccElementList* list) {
  if (list == nullptr) return;
  for (int32_t i = 0; i < list->count; ++i) {
    const int32_t k = list->entries[i].kind;
    if (k == 0 || k == kIccPieceNode || k == kIccPieceTable) IccFree(list->entries[i].pointer);
  }
  IccFree(list->entries);
  *list = {};
}

IccElement* IccNewElement(int32_t childCount, int32_t outputCount) {
  if (childCount < 0 || outputCount < 0 || childCount > 4096 || outputCount > 4096) return nullptr;
  const uint64_t bytes = sizeof(IccElement) + static_cast<uint64_t>(childCount) * sizeof(IccElementChild) +
                         4 * (static_cast<uint64_t>(childCount) + static_cast<uint64_t>(outputCount));
  auto* base = static_cast<uint8_t*>(IccAlloc(1, bytes));
  if (base == nullptr) return nullptr;
  auto* node = reinterpret_cast<IccElement*>(base);
  node->childCount = childCount;
  node->outputCount = outputCount;
  node->children = reinterpret_cast<IccElementChild*>(base + sizeof(IccElement));
  node->work0 = reinterpret_cast<int32_t*>(node->children + childCount);
  node->work1 = node->work0 + childCount;
  return node;
}

IccElement* IccAddElement(IccElementList* list, int32_t kind, int32_t childCount, int32_t outputCount,
                          int32_t inputSpace, int32_t outputSpace) {
  IccElement* node = IccNewElement(childCount, outputCount);
  if (node == nullptr) return nullptr;
  if (IccElementListAdd(list, node, kIccPieceNode) != 0) {
    IccFree(node);
    return nullptr;
  }
  node->kind = kind;
  node->inputSpace = inputSpace;
  node->outputSpace = outputSpace;
  return node;
}

void IccSetElementPrecision(IccElement* node) {
  if (node == nullptr) return;
  node->visitStamp = -1;
  for (int32_t i = 0; i < node->childCount; ++i) IccSetElementPrecision(node->children[i].node);
}

int32_t IccCurveFromTag(IccElement* node, const IccTagRecord* tag, IccElementList* list) {
  return CurveFromTag(node, tag, list, 0);
}

int32_t IccInverseCurveFromTag(IccElement* node, const IccTagRecord* tag, IccElementList* list) {
  return CurveFromTag(node, tag, list, 1);
}

int32_t IccCurveFromCurvOrPara(IccElement* node, const void* curve, IccElementList* list) {
  if (node == nullptr || curve == nullptr) return 0;
  const auto* head = static_cast<const IccTypeHead*>(curve);
  if (IccSigEquals(head->signature, "para")) {
    SetFromPara(node, static_cast<const IccParaRecord*>(curve), 0);
    return 1;
  }
  if (!IccSigEquals(head->signature, "curv")) return 0;
  const auto* curv = static_cast<const IccCurvRecord*>(curve);
  if (curv->count == 0) return 0;
  if (curv->count == 1) {
    SetParametric(node, 0, CurvGamma(IccCurvEntries(curv)[0]), 0);
    return 1;
  }
  if (curv->count > 0x7FFFFFFFu) return 0;
  return SetSampled(node, IccNewUniformClut16(1, static_cast<int32_t>(curv->count), 1, IccCurvEntries(curv)),
                    kIccTableInputCurve, list);
}

uint16_t IccInverseCurveLookup(const uint16_t* v, int32_t n, uint16_t t) {
  if (n <= 0 || v == nullptr) return t;
  if (t < v[0]) return 0;
  if (t > v[n - 1]) return 0xFFFF;
  for (int32_t i = 0; i < n; ++i) {
    const int64_t d = i == 0 ? v[0] : v[i - 1];
    if (d <= t && t <= v[i]) {
      const int64_t step = v[i] == d ? 0 : (t - d) * 65536 / (v[i] - d);
      const int64_t r = (step + static_cast<int64_t>(i) * 65536) / n;
      return static_cast<uint16_t>(r > 0xFFFF ? 0xFFFF : r);
    }
  }
  return 0xFFFF; // a table that falls somewhere: the target lies past every rising step
}

IccElement* IccMatrixShaperElements(IccElement* previous, IccElementList* list, int32_t inputCode,
                                    int32_t outputCode, const IccTagRecord* const trc[3], int32_t invert) {
  const int32_t space = invert != 0 ? outputCode : inputCode;
  IccElement* curves[3];
  for (int32_t c = 0; c < 3; ++c) {
    curves[c] = IccAddElement(list, kIccNodeJoin, 1, 3, space, space);
    if (curves[c] == nullptr) return previous;
    curves[c]->children[0] = {previous, c};
    const int32_t ok = invert != 0 ? IccInverseCurveFromTag(curves[c], trc[c], list)
                                   : IccCurveFromTag(curves[c], trc[c], list);
    if (ok == 0) return previous;
  }
  IccElement* join = IccAddElement(list, kIccNodeJoin, 3, 3, space, space);
  if (join == nullptr) return previous;
  for (int32_t c = 0; c < 3; ++c) join->children[c] = {curves[c], 0};
  return join;
}

int32_t IccIsIdentityMatrix(const IccFixed* m) {
  if (m == nullptr) return 0;
  for (int32_t i = 0; i < 9; ++i) {
    const int16_t want = (i % 4 == 0) ? 1 : 0;
    if (m[i].fraction != 0 || m[i].integer != want) return 0;
  }
  for (int32_t i = 9; i < 12; ++i)
    if (m[i].integer != 0 || m[i].fraction != 0) return 0;
  return 1;
}

int32_t IccInvertMatrixElement(const IccFixed* src, IccFixed* dst) {
  if (src == nullptr || dst == nullptr) return 0;
  if (IccIsIdentityMatrix(src) != 0) {
    // Offsets are zero in an identity, so negating them leaves zeros.
    std::memcpy(dst, src, 12 * sizeof(IccFixed));
    for (int32_t i = 9; i < 12; ++i) dst[i] = ToFixed(-IccFixedDouble(src[i]));
    return 1;
  }
  double a[9];
  for (int32_t i = 0; i < 9; ++i) a[i] = IccFixedDouble(src[i]);
  double det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
  if (det == 0.0) {
    // A singular matrix falls back to the D50 diagonal.
    const double diag[9] = {0.9642, 0, 0, 0, 1, 0, 0, 0, 0.82491};
    std::memcpy(a, diag, sizeof a);
    det = a[0] * a[4] * a[8];
  }
  const double inv[9] = {(a[4] * a[8] - a[5] * a[7]) / det, (a[2] * a[7] - a[1] * a[8]) / det, (a[1] * a[5] - a[2] * a[4]) / det,
                         (a[5] * a[6] - a[3] * a[8]) / det, (a[0] * a[8] - a[2] * a[6]) / det, (a[2] * a[3] - a[0] * a[5]) / det,
                         (a[3] * a[7] - a[4] * a[6]) / det, (a[1] * a[6] - a[0] * a[7]) / det, (a[0] * a[4] - a[1] * a[3]) / det};
  for (int32_t i = 0; i < 9; ++i) dst[i] = ToFixed(inv[i]);
  for (int32_t i = 9; i < 12; ++i) dst[i] = {0, 0};
  return 1;
}

IccElement* IccAdaptWhiteElement(IccElement* previous, IccElementList* list, const IccWhitePoint& w1,
                                 const IccWhitePoint& w2) {
  if (std::memcmp(&w1, &w2, sizeof w1) == 0) return previous;
  if (w1.xDen == 0 || w1.yDen == 0 || w1.zDen == 0 || w2.xDen == 0 || w2.yDen == 0 || w2.zDen == 0) return previous;
  // A zero target component has no ratio: no node.
  if (w2.x == 0 || w2.y == 0 || w2.z == 0) return previous;
  const double ratio[3] = {(static_cast<double>(w1.x) / w1.xDen) / (static_cast<double>(w2.x) / w2.xDen),
                           (static_cast<double>(w1.y) / w1.yDen) / (static_cast<double>(w2.y) / w2.yDen),
                           (static_cast<double>(w1.z) / w1.zDen) / (static_cast<double>(w2.z) / w2.zDen)};
  IccElement* node = IccAddElement(list, kIccNodeWhiteScale, 3, 3, kIccSigXyz, kIccSigXyz);
  if (node == nullptr) return previous;
  for (int32_t c = 0; c < 3; ++c) {
    double f = ratio[c] * 65536.0 + 0.5;
    if (!(f < 2147483647.0)) f = 2147483647.0; // saturates; a negative ratio floors at the low end
    if (f < -2147483648.0) f = -2147483648.0;
    node->factors[2 * c] = static_cast<int32_t>(f);
    node->factors[2 * c + 1] = 0x10000;
    node->children[c] = {previous, c};
  }
  return node;
}

double IccEvalParametric(const IccCurveParams& p, double x) {
  double y = x;
  switch (p.function) {
  case 0: y = std::pow(x, p.g); break;
  case 1: y = x >= -p.b / p.a ? std::pow(p.a * x + p.b, p.g) : 0.0; break;
  case 2: y = x >= -p.b / p.a ? std::pow(p.a * x + p.b, p.g) + p.c : p.c; break;
  case 3: y = x >= p.d ? std::pow(p.a * x + p.b, p.g) : p.c * x; break;
  case 4: y = x >= p.d ? std::pow(p.a * x + p.b, p.g) + p.e : p.c * x + p.f; break;
  default: break;
  }
  if (!(y >= 0.0)) return 0.0; // NaN from a bad parameter set reads as 0
  return y > 1.0 ? 1.0 : y;
}

} // namespace icc
