// Reading the sides of profiles: which tags a side takes by its kind, direction and intent, and
// the black point pair of an output side.
#include <cstring>

#include "IccLinkParts.h"

namespace icc {
namespace {

int32_t ReadCodes(const IccProfile* profile, int32_t* dataCode, int32_t* pcsCode) {
  IccHeaderRecord header;
  if (!profile || IccReadHeader(profile->stream, &header) != 0) return kIccNotUsable;
  *dataCode = IccSpaceCode(header.colorSpace);
  *pcsCode = IccSpaceCode(header.pcs);
  return (*dataCode == 0 || *pcsCode == 0) ? kIccNotUsable : kIccOk;
}

int32_t AddTag(const IccProfile* profile, const char* name, IccParsedTag* tag) {
  return IccReadTagByName(profile, name, tag);
}

// The three tags of a triple, all present or none read.
bool AllPresent(const IccProfile* profile, const char* a, const char* b, const char* c) {
  return IccHasTag(profile, a) && IccHasTag(profile, b) && IccHasTag(profile, c);
}

int32_t AddTriple(const IccProfile* profile, int32_t type, const char* const names[3], int32_t invert,
                  IccSideRecord* out) {
  IccSideEntry entry;
  entry.type = type;
  entry.invert = invert;
  for (int c = 0; c < 3; ++c)
    if (const int32_t r = AddTag(profile, names[c], &entry.tags[c]); r != 0) return r;
  out->entries.push_back(std::move(entry));
  return kIccOk;
}

int32_t AddSingle(const IccProfile* profile, int32_t type, const char* name, int32_t invert, IccSideRecord* out) {
  IccSideEntry entry;
  entry.type = type;
  entry.invert = invert;
  if (const int32_t r = AddTag(profile, name, &entry.tags[0]); r != 0) return r;
  out->entries.push_back(std::move(entry));
  return kIccOk;
}

void AddWhite(const IccProfile* profile, IccSideRecord* out) {
  IccSideEntry entry;
  entry.type = kIccEntryWhite;
  IccReadWhitePoint(profile, &entry.white);
  out->entries.push_back(std::move(entry));
}

constexpr const char* kTrcNames[3] = {"rTRC", "gTRC", "bTRC"};
constexpr const char* kColorantNames[3] = {"rXYZ", "gXYZ", "bXYZ"};

int32_t ReadInputSide(const IccProfileEntry& current, IccSideRecord* out) {
  const IccProfile* p = current.profile;
  char a2b[5], b2a[5];
  IccIntentTagNames(current.intent, a2b, b2a);
  out->sideKind = IccProfileSideKind(p, 0);
  if (out->sideKind == 0) return kIccNotUsable;
  int32_t dataCode = 0, pcsCode = 0;
  if (const int32_t r = ReadCodes(p, &dataCode, &pcsCode); r != 0) return r;
  out->inputCode = dataCode;
  out->outputCode = pcsCode;
  const bool absolute = current.intent == 3;
  int32_t r = kIccOk;
  switch (out->sideKind) {
  case kIccSideLut:
    if (IccHasTag(p, "grdi")) r = AddSingle(p, kIccEntryGrdi, "grdi", 0, out);
    if (r == 0) r = AddSingle(p, kIccEntryLut, IccHasTag(p, a2b) ? a2b : "A2B0", 0, out);
    break;
  case kIccSideMatrixTrc:
    if (AllPresent(p, kTrcNames[0], kTrcNames[1], kTrcNames[2])) r = AddTriple(p, kIccEntryRgbCurves, kTrcNames, 0, out);
    if (r == 0) r = AddTriple(p, kIccEntryColorants, kColorantNames, 0, out);
    break;
  default: r = AddSingle(p, kIccEntryGrayCurve, "kTRC", 0, out); break;
  }
  if (r != 0) return r;
  if (absolute) AddWhite(p, out);
  return out->entries.empty() ? kIccNotUsable : kIccOk;
}

int32_t ReadOutputSide(const IccProfileEntry& previous, const IccProfileEntry& current, uint32_t options,
                       IccSideRecord* out) {
  const IccProfile* p = current.profile;
  char a2b[5], b2a[5];
  IccIntentTagNames(current.intent, a2b, b2a);
  if (IccProfileSideKind(previous.profile, 0) == 0) return kIccNotUsable;
  out->sideKind = IccProfileSideKind(p, 1);
  if (out->sideKind == 0) return kIccNotUsable;
  int32_t previousData = 0, previousPcs = 0, dataCode = 0, pcsCode = 0;
  if (ReadCodes(previous.profile, &previousData, &previousPcs) != 0) return kIccNotUsable;
  if (ReadCodes(p, &dataCode, &pcsCode) != 0) return kIccNotUsable;
  out->inputCode = pcsCode;
  out->outputCode = dataCode;
  if (current.intent == 3) AddWhite(p, out);
  if ((options & kIccOptBlackPoint) && dataCode < 6 && out->sideKind != kIccSideGray) {
    IccSideEntry entry;
    entry.type = kIccEntryBlackPoints;
    if (const int32_t r = IccReadBlackPointTag(previous, previousPcs, previousData, &entry.black[0]); r != 0) return r;
    if (const int32_t r = IccDetectOutputBlackPoint(current, pcsCode, dataCode, &entry.black[1]); r != 0) return r;
    const auto any = [](const IccBlackPoint& b) { return b.l > 0 || b.y > 0; };
    if (any(entry.black[0]) || any(entry.black[1])) out->entries.push_back(std::move(entry));
  }
  switch (out->sideKind) {
  case kIccSideLut: return AddSingle(p, kIccEntryLut, IccHasTag(p, b2a) ? b2a : "B2A0", 0, out);
  case kIccSideMatrixTrc:
    if (const int32_t r = AddTriple(p, kIccEntryColorants, kColorantNames, 1, out); r != 0) return r;
    if (AllPresent(p, kTrcNames[0], kTrcNames[1], kTrcNames[2])) return AddTriple(p, kIccEntryRgbCurves, kTrcNames, 1, out);
    return kIccOk;
  default: return AddSingle(p, kIccEntryGrayCurve, "kTRC", 1, out);
  }
}

} // namespace

int32_t IccReadTagByName(const IccProfile* profile, const char name[4], IccParsedTag* out) {
  if (!profile || !out) return kIccNotUsable;
  IccTagSlot* slot = IccLoadTag(profile->tagTable, name);
  if (!slot) return kIccNotUsable;
  std::vector<uint8_t> raw(slot->data, slot->data + slot->size);
  IccReleaseTag(slot);
  int32_t size = 0;
  if (IccParseTag(profile, int32_t(raw.size()), raw.data(), &size, nullptr) != 0 || size <= 0) return kIccNotUsable;
  out->bytes.assign((size_t(size) + 7) / 8, 0);
  if (IccParseTag(profile, int32_t(raw.size()), raw.data(), &size, out->bytes.data()) != 0) {
    out->bytes.clear();
    return kIccNotUsable;
  }
  return kIccOk;
}

bool IccHasTag(const IccProfile* profile, const char name[4]) {
  if (!profile) return false;
  const int32_t n = IccTagCount(profile);
  for (int32_t i = 0; i < n; ++i) {
    IccTagInfo info{};
    if (IccGetTagInfo(profile, i, &info) == 0 && std::memcmp(info.signature, name, 4) == 0) return true;
  }
  return false;
}

void IccReadWhitePoint(const IccProfile* profile, IccWhitePoint* out) {
  *out = kIccD50White;
  IccParsedTag tag;
  if (IccReadTagByName(profile, "wtpt", &tag) != 0 || !IccSigEquals(tag.Type()->signature, "XYZ ")) return;
  const auto* xyz = reinterpret_cast<const IccXyzRecord*>(tag.Type());
  if (xyz->count < 1) return;
  const IccFixed* v = IccXyzValues(xyz);
  *out = {IccFixedValue(v[0]), 65536, IccFixedValue(v[1]), 65536, IccFixedValue(v[2]), 65536};
}

int32_t IccProfileSideKind(const IccProfile* profile, int32_t direction) {
  if (IccHasTag(profile, direction == 0 ? "A2B0" : "B2A0")) return kIccSideLut;
  if (AllPresent(profile, "rXYZ", "gXYZ", "bXYZ")) return kIccSideMatrixTrc;
  if (IccHasTag(profile, "kTRC")) return kIccSideGray;
  return 0;
}

void IccIntentTagNames(int32_t intent, char a2b[5], char b2a[5]) {
  const char digit = intent == 0 ? '0' : intent == 2 ? '2' : '1';
  std::memcpy(a2b, "A2B0", 5);
  std::memcpy(b2a, "B2A0", 5);
  a2b[3] = b2a[3] = digit;
}

int32_t IccReadPipeline(const IccProfileEntry& previous, const IccProfileEntry& current, int32_t direction,
                        uint32_t options, IccSideRecord* out) {
  if (!out) return kIccBadArgument;
  *out = {};
  IccGetMajorVersion(current.profile, &out->majorVersion);
  if (direction == 0) return ReadInputSide(current, out);
  if (direction == 1) return ReadOutputSide(previous, current, options, out);
  return kIccBadArgument;
}

int32_t IccFreePipeline(IccSideRecord* record) {
  if (!record) return kIccNullObject;
  record->entries.clear();
  return kIccOk;
}

} // namespace icc
