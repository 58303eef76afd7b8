// Header queries and the checked open used by the module's API.
#include <initializer_list>

#include "icc/IccProfile.h"

namespace icc {
namespace {

bool OneOf(const char sig[4], std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (IccSigEquals(sig, n)) return true;
  return false;
}

bool IsNClr(const char sig[4], char last) {
  if (!(sig[1] == 'C' && sig[2] == 'L' && sig[3] == 'R')) return false;
  const char c = sig[0];
  return (c >= '3' && c <= '9' && c <= last) || (last > '9' && c >= 'A' && c <= last);
}

} // namespace

bool IccCheckDataSpace(const char sig[4]) {
  return OneOf(sig, {"Lab ", "RGB ", "CMYK", "GRAY"}) || IsNClr(sig, 'F');
}

bool IccCheckPcsSpace(const char sig[4]) {
  return OneOf(sig, {"XYZ ", "Lab ", "RGB ", "CMYK", "GRAY"}) || IsNClr(sig, '9');
}

int32_t IccCheckProfileClass(const IccProfile* profile) {
  IccHeaderRecord h;
  if (profile == nullptr || IccReadHeader(profile->stream, &h) != 0) return kIccBadArgument;
  if (!OneOf(h.deviceClass, {"scnr", "mntr", "prtr", "spac", "abst", "link"})) return kIccNotSupported;
  if (!IccCheckDataSpace(h.colorSpace) || !IccCheckPcsSpace(h.pcs)) return kIccNotSupported;
  return kIccOk;
}

int32_t IccGetProfileSpace(const IccProfileEntry* entry, int32_t what, int32_t* out) {
  IccHeaderRecord h;
  if (entry == nullptr || entry->profile == nullptr || IccReadHeader(entry->profile->stream, &h) != 0)
    return kIccBadArgument;
  if (out == nullptr) return kIccBadArgument;
  switch (what) {
  case 0: {
    const int32_t c = IccClassCode(h.deviceClass);
    if (c < 0) return kIccNotUsable;
    *out = c;
    return kIccOk;
  }
  case 1: *out = IccSpaceCode(h.colorSpace); return kIccOk;
  case 2: *out = IccSpaceCode(h.pcs); return kIccOk;
  default: return kIccOk;
  }
}

int32_t IccGetDeviceClass(const IccProfile* profile, int32_t* out) {
  IccHeaderRecord h;
  if (profile == nullptr || out == nullptr || IccReadHeader(profile->stream, &h) != 0) return kIccBadArgument;
  const int32_t c = IccClassCode(h.deviceClass);
  if (c < 0) return kIccNotUsable;
  *out = c;
  return kIccOk;
}

int32_t IccGetMajorVersion(const IccProfile* profile, int32_t* out) {
  if (profile == nullptr || out == nullptr) return kIccBadArgument;
  *out = static_cast<int32_t>(profile->header.version >> 8 & 0xF);
  return kIccOk;
}

int32_t IccOpenProfile(const IccProfileSource* source, IccProfile** out) {
  if (out != nullptr) *out = nullptr;
  if (source == nullptr || out == nullptr) return kIccBadArgument;
  const bool memory = source->kind == kIccSourceMemory;
  if (memory && (source->pointer == nullptr || source->size <= 0)) return kIccBadArgument;
  if (source->kind == kIccSourceFile && source->pointer == nullptr) return kIccBadArgument;
  if (!memory && source->kind != kIccSourceFile) return kIccBadArgument;
  IccProfile* profile = nullptr;
  const int32_t read = IccNormalizeError(IccReadProfile(source, &profile));
  if (read != kIccOk) return read;
  const int32_t check = IccCheckProfileClass(profile);
  if (check != kIccOk) {
    IccFreeProfile(profile);
    return check;
  }
  *out = profile;
  return kIccOk;
}

} // namespace icc
