#include "icc/IccCodes.h"

#include <array>
#include <cstring>

namespace icc {
namespace {

struct FormatRow {
  int8_t layout;
  int8_t kind;
};

// Layout and sample kind of every pixel-format code, in code order.
constexpr std::array<FormatRow, kIccFormatCodeCount> MakeFormatTable() {
  std::array<FormatRow, kIccFormatCodeCount> t{};
  const int8_t eightBit[] = {0, 1, 2};
  for (int i = 0; i < 3; ++i) t[i] = {eightBit[i], 0};
  for (int i = 0; i < 3; ++i) { // 3..8: RGB, BGR, XRGB at 16 bits
    t[3 + 2 * i] = {eightBit[i], 1};
    t[4 + 2 * i] = {eightBit[i], 2};
  }
  for (int k = 0; k < 3; ++k) {
    t[9 + k] = {7, static_cast<int8_t>(k)};
    t[12 + k] = {6, static_cast<int8_t>(k)};
    t[28 + k] = {9, static_cast<int8_t>(k)};
    t[31 + k] = {11, static_cast<int8_t>(k)};
  }
  t[15] = {10, 0};
  t[16] = {8, 0};
  t[17] = {3, 0};
  t[18] = {4, 0};
  t[19] = {5, 0};
  const int8_t wide[] = {10, 3, 4, 5}; // 20..27
  for (int i = 0; i < 4; ++i) {
    t[20 + 2 * i] = {wide[i], 1};
    t[21 + 2 * i] = {wide[i], 2};
  }
  for (int layout = 12; layout <= 23; ++layout)
    for (int k = 0; k < 3; ++k) t[34 + 3 * (layout - 12) + k] = {static_cast<int8_t>(layout), static_cast<int8_t>(k)};
  return t;
}

constexpr auto kFormatTable = MakeFormatTable();

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

} // namespace

void IccDescribeFormat(int32_t code, IccFormatInfo* out) {
  if (out == nullptr || code < 0 || code >= kIccFormatCodeCount) return;
  const FormatRow row = kFormatTable[static_cast<size_t>(code)];
  out->layout = row.layout;
  out->sampleKind = row.kind;
  out->bits = row.kind == 0 ? 8 : 16;
}

int32_t IccChannelsOfLayout(int32_t layout) {
  switch (layout) {
  case 0: case 1: case 6: case 8: case 9: return 3;
  case 2: case 3: case 4: case 5: case 7: return 4;
  case 10: return 1;
  default: return InRange(layout, 12, 23) ? layout - 8 : 0;
  }
}

int32_t IccSpaceCode(const char signature[4]) {
  struct Row {
    const char* sig;
    int32_t code;
  };
  // Tested in this order; the first match wins.
  static constexpr Row kRows[] = {
      {"XYZ ", 5},  {"Lab ", 3},  {"RGB ", 1},  {"CMYK", 4},  {"GRAY", 2},  {"2CLR", 6},  {"Luv ", 7},
      {"YCbr", 7},  {"Yxy ", 7},  {"HSV ", 7},  {"HLS ", 7},  {"CMY ", 7},  {"3CLR", 7},  {"4CLR", 8},
      {"5CLR", 9},  {"6CLR", 10}, {"7CLR", 11}, {"8CLR", 12}, {"9CLR", 13}, {"ACLR", 14}, {"BCLR", 15},
      {"CCLR", 16}, {"DCLR", 17}, {"ECLR", 18}, {"FCLR", 19}};
  if (signature == nullptr) return kIccSigUnknown;
  for (const Row& r : kRows)
    if (IccSigEquals(signature, r.sig)) return r.code;
  return kIccSigUnknown;
}

int32_t IccElementSpaceOfCode(int32_t code) {
  switch (code) {
  case kIccSigGray: return kIccSpaceGray;
  case kIccSigLab: return kIccSpaceLab;
  case kIccSigCmyk: return kIccSpaceCmyk;
  case kIccSigXyz: return kIccSpaceXyz;
  default: return InRange(code, 6, 19) ? code : kIccSpaceRgb;
  }
}

int32_t IccMinChannelsOfSpace(int32_t space) {
  switch (space) {
  case 0: return 1;
  case 1: case 2: case 3: case 5: case 7: return 3;
  case 4: case 8: return 4;
  case 6: return 2;
  default: return InRange(space, 9, 19) ? space - 4 : 0;
  }
}

int32_t IccChannelsOfSpaceCode(int32_t code) {
  switch (code) {
  case 1: case 3: case 5: case 7: return 3;
  case 2: return 1;
  case 4: case 8: return 4;
  case 6: return 2;
  default: return InRange(code, 9, 19) ? code - 4 : 0;
  }
}

int32_t IccLayoutOfSpace(int32_t space) {
  switch (space) {
  case 0: return 10;
  case 1: case 6: case 7: return 0;
  case 2: return 6;
  case 3: return 9;
  case 4: return 7;
  case 8: return 12;
  default: return InRange(space, 9, 19) ? space + 4 : -1;
  }
}

int32_t IccCheckFormatSpace(int32_t f, int32_t space) {
  bool ok = false;
  switch (space) {
  case 0: ok = f == 15 || f == 20 || f == 21; break;
  case 1: case 7: ok = InRange(f, 0, 8) || InRange(f, 17, 19) || InRange(f, 22, 27); break;
  case 2: ok = InRange(f, 12, 14); break;
  case 3: ok = InRange(f, 28, 30); break;
  case 4: ok = InRange(f, 9, 11); break;
  case 8: ok = InRange(f, 9, 11) || InRange(f, 34, 36); break;
  default:
    if (InRange(space, 9, 19)) {
      const int32_t first = 37 + 3 * (space - 9);
      ok = InRange(f, first, first + 2);
    }
  }
  return ok ? kIccOk : kIccFormatMismatch;
}

int32_t IccNormalizeError(int32_t code) {
  switch (code) {
  case 0: case -1000: case -1200: case -1201: case -1400: case -1600: case -1800:
  case -2000: case -2200: case -2400: case -2600: case -2800:
    return code;
  default: return kIccOther;
  }
}

int32_t IccMapApiError(int32_t code) {
  switch (code) {
  case 0: return 0;
  case -1000: return -2000;
  case -1200: return -2200;
  case -1400: case -1600: case -1601: case -1800: case -2000: case -2200: return -2400;
  case -2400: return -2800;
  case -2500: return -2900;
  default: return kIccOther;
  }
}

bool IccSigEquals(const char signature[4], const char* text) {
  return signature != nullptr && text != nullptr && std::memcmp(signature, text, 4) == 0;
}

int32_t IccClassCode(const char signature[4]) {
  static constexpr const char* kClasses[] = {"scnr", "mntr", "prtr", "link", "spac", "abst", "nmcl"};
  for (int32_t i = 0; i < 7; ++i)
    if (IccSigEquals(signature, kClasses[i])) return i;
  return kIccNotUsable;
}

} // namespace icc
