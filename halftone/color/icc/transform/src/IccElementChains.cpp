// The element tree of each side: its entries in order on the previous node, with the white
// points of absolute colorimetric sides adapted between neighbouring sides.
#include <cstring>

#include "IccLinkParts.h"
#include "icc/transform/TransformEngine.h"

namespace icc {
namespace {

IccElement* ColorantMatrix(IccElement* previous, IccElementList* list, const IccSideRecord& side,
                           const IccSideEntry& entry) {
  IccFixed m[12]{};
  for (int c = 0; c < 3; ++c) {
    const IccTypeHead* type = entry.tags[c].Type();
    if (!type || !IccSigEquals(type->signature, "XYZ ")) return nullptr;
    const auto* xyz = reinterpret_cast<const IccXyzRecord*>(type);
    if (xyz->count < 1) return nullptr;
    for (int r = 0; r < 3; ++r) m[r * 3 + c] = IccXyzValues(xyz)[r];
  }
  IccElement* node = IccAddElement(list, kIccNodeMatrix, 3, 3, side.inputCode, side.outputCode);
  if (!node) return nullptr;
  if (entry.invert) {
    if (IccInvertMatrixElement(m, node->matrix) == 0) return nullptr;
  } else {
    std::memcpy(node->matrix, m, sizeof m);
  }
  for (int c = 0; c < 3; ++c) node->children[c] = {previous, c};
  return node;
}

IccElement* GrayCurve(IccElement* previous, IccElementList* list, const IccSideRecord& side,
                      const IccSideEntry& entry) {
  IccElement* curve = IccAddElement(list, kIccNodeJoin, 1, 1, side.inputCode, side.outputCode);
  if (!curve) return nullptr;
  curve->children[0] = {previous, 0};
  const int32_t ok = entry.invert ? IccInverseCurveFromTag(curve, entry.tags[0].Record(), list)
                                  : IccCurveFromTag(curve, entry.tags[0].Record(), list);
  if (ok == 0) return nullptr;
  IccElement* join = IccAddElement(list, kIccNodeJoin, 1, 3, side.inputCode, side.outputCode);
  if (!join) return nullptr;
  join->children[0] = {curve, 0};
  return join;
}

IccElement* BlackPointNode(IccElement* previous, IccElementList* list, const IccSideRecord& side,
                           const IccSideEntry& entry) {
  IccElement* node = IccAddElement(list, kIccNodeBlackPoint, 3, 3, side.inputCode, side.inputCode);
  if (!node) return nullptr;
  node->blackPoints[0] = entry.black[0];
  node->blackPoints[1] = entry.black[1];
  for (int c = 0; c < 3; ++c) node->children[c] = {previous, c};
  return node;
}

IccElement* GrdiCurve(IccElement* previous, IccElementList* list, const IccSideRecord& side,
                      const IccSideEntry& entry) {
  const IccTypeHead* type = entry.tags[0].Type();
  if (!type || !IccSigEquals(type->signature, "grdi")) return previous;
  const auto* grdi = reinterpret_cast<const IccGrdiRecord*>(type);
  return IccGrayCurveElement(previous, list, side.inputCode, side.inputCode, grdi->values, grdi->count);
}

struct WhiteState {
  IccWhitePoint white[5];
  bool added[5];
};

int32_t ChainOfSide(const IccSideRecord* sides, int32_t n, int32_t i, WhiteState& whites, IccElementChain* chain) {
  const IccSideRecord& side = sides[i];
  if (IccElementListInit(&chain->list) != 0) return kIccNoMemory;
  chain->majorVersion = side.majorVersion;
  IccElement* node = IccAddElement(&chain->list, kIccNodeJoin, 0, IccChannelsOfSpaceCode(side.inputCode),
                                   side.inputCode, side.outputCode);
  if (!node) return kIccNoMemory;
  IccElementList* list = &chain->list;
  for (size_t e = 0; e < side.entries.size(); ++e) {
    const IccSideEntry& entry = side.entries[e];
    IccElement* next = node;
    switch (entry.type) {
    case kIccEntryColorants: next = ColorantMatrix(node, list, side, entry); break;
    case kIccEntryRgbCurves: {
      const IccTagRecord* trc[3] = {entry.tags[0].Record(), entry.tags[1].Record(), entry.tags[2].Record()};
      next = IccMatrixShaperElements(node, list, side.inputCode, side.outputCode, trc, entry.invert);
      if (next == node) next = nullptr;
      break;
    }
    case kIccEntryGrayCurve: next = GrayCurve(node, list, side, entry); break;
    case kIccEntryLut:
      next = IccElementsFromLutTag(node, entry.tags[0].Record(), list, side.inputCode, side.outputCode);
      break;
    case kIccEntryWhite:
      if (n == 1 && e == 0) {
        const IccFraction white[3] = {{entry.white.x, entry.white.xDen},
                                      {entry.white.y, entry.white.yDen},
                                      {entry.white.z, entry.white.zDen}};
        next = IccWhiteScaleElement(node, list, white);
      } else if (i % 2 == 0) {
        // A lone side has no next side: its white adapts to the D50 default.
        const IccWhitePoint& to = i + 1 < n ? whites.white[i + 1] : kIccD50White;
        next = IccAdaptWhiteElement(node, list, whites.white[i], to);
        whites.added[i] = true;
      } else if (!whites.added[i - 1]) {
        next = IccAdaptWhiteElement(node, list, whites.white[i - 1], whites.white[i]);
        whites.added[i] = true;
      }
      break;
    case kIccEntryBlackPoints: next = BlackPointNode(node, list, side, entry); break;
    case kIccEntryGrdi: next = GrdiCurve(node, list, side, entry); break;
    default: break;
    }
    if (!next) return kIccNotUsable;
    node = next;
  }
  chain->output = node;
  IccSetElementPrecision(node);
  return kIccOk;
}

} // namespace

int32_t IccBuildElementChain(const IccSideRecord* sides, int32_t n, IccElementChain* chains) {
  if (!sides || !chains || n < 1 || n > 5) return kIccBadArgument;
  WhiteState whites{};
  for (int32_t i = 0; i < n; ++i) {
    whites.white[i] = kIccD50White;
    for (const IccSideEntry& entry : sides[i].entries)
      if (entry.type == kIccEntryWhite) whites.white[i] = entry.white;
  }
  for (int32_t i = 0; i < n; ++i) {
    chains[i] = {};
    if (const int32_t r = ChainOfSide(sides, n, i, whites, &chains[i]); r != 0) return r;
  }
  return kIccOk;
}

void IccFreeChains(IccElementChain* chains, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if (chains[i].list.entries) IccFreeElementList(&chains[i].list);
    chains[i] = {};
  }
}

} // namespace icc
