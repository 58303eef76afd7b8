// The record kinds of a LUT container and the count rules of their fields.
#include <cstdint>
#include <initializer_list>
#include <new>

#include "lut/LutRecord.h"

namespace lut {
namespace {

// Field positions shared by the grid-table kinds.
constexpr int kInputs = 1, kOutputs = 2, kGrid = 4;

int64_t Checked(uint64_t v) { return v > kMaxLutRecordBytes ? -1 : static_cast<int64_t>(v); }

// a x b, held at the largest value instead of wrapping (no 128-bit type on 32-bit targets).
uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

int64_t RuleInputs(const LutRecord& r, int) { return static_cast<int64_t>(r.FieldValue(kInputs)); }
int64_t RuleOutputs(const LutRecord& r, int) { return static_cast<int64_t>(r.FieldValue(kOutputs)); }

int64_t RuleGridSum(const LutRecord& r, int) {
  uint64_t sum = 0;
  for (uint32_t j = 0; j < r.FieldCount(kGrid) && sum <= kMaxLutRecordBytes; ++j) sum += r.FieldValue(kGrid, j);
  return Checked(sum);
}

// Table(G): m x Prod(G), 0 without inputs; the product stops growing once it is past any record.
int64_t RuleGridTable(const LutRecord& r, int) {
  if (r.FieldValue(kInputs) == 0) return 0;
  uint64_t v = r.FieldValue(kOutputs);
  for (uint32_t j = 0; j < r.FieldCount(kGrid); ++j) {
    v = SaturatingProduct(v, r.FieldValue(kGrid, j));
    if (v > kMaxLutRecordBytes) return -1;
  }
  return Checked(v);
}

int64_t RuleInputsTimesGrid(const LutRecord& r, int) {
  return Checked(SaturatingProduct(r.FieldValue(kInputs), r.FieldValue(kGrid)));
}

int64_t RuleUniformTable(const LutRecord& r, int) {
  const uint64_t n = r.FieldValue(kInputs);
  if (n == 0) return 0;
  uint64_t v = r.FieldValue(kOutputs);
  for (uint64_t j = 0; j < n; ++j) {
    v = SaturatingProduct(v, r.FieldValue(kGrid));
    if (v > kMaxLutRecordBytes) return -1;
  }
  return Checked(v);
}

// ctcn: e = field 1, v = field 3.
int64_t RuleItems(const LutRecord& r, int) { return static_cast<int64_t>(r.FieldValue(1)); }
int64_t RuleItemValues(const LutRecord& r, int) { return Checked(uint64_t{r.FieldValue(1)} * r.FieldValue(3)); }
int64_t RuleItemParams(const LutRecord& r, int) { return Checked((r.FieldValue(3) + 2) * r.FieldValue(1)); }

struct FieldDef {
  uint32_t elementSize;
  uint32_t count;
  LutCountRule rule = nullptr;
  int64_t defaultValue = -1;
};
using Fields = std::initializer_list<FieldDef>;

const Fields kGridFields8 = {{1, 1}, {1, 1}, {1, 1}, {1, 0, RuleInputs}, {1, 0, RuleOutputs},
                             {1, 0, RuleGridSum}, {1, 0, RuleGridTable}};
const Fields kGridFields16 = {{1, 1}, {1, 1}, {1, 1}, {1, 0, RuleInputs}, {1, 0, RuleOutputs},
                              {2, 0, RuleGridSum}, {2, 0, RuleGridTable}};
const Fields kUniform8 = {{1, 1, nullptr, 1}, {1, 1, nullptr, 1}, {1, 1}, {1, 1},
                          {1, 0, RuleInputsTimesGrid}, {1, 0, RuleUniformTable}};
const Fields kUniform16 = {{1, 1, nullptr, 1}, {1, 1, nullptr, 1}, {1, 1}, {1, 1},
                           {2, 0, RuleInputsTimesGrid}, {2, 0, RuleUniformTable}};
const Fields kEgry = {{1, 1}, {1, 1}, {1, 1}, {1, 0, RuleInputs}, {2, 1}, {1, 1}, {1, 1}, {1, 2},
                      {1, 0, RuleOutputs}, {1, 0, RuleGridSum}, {2, 0, RuleGridTable}};
const Fields kAbwp = {{1, 1}, {1, 1}, {1, 1}, {2, 0, RuleInputs}, {2, 1}, {1, 1}, {1, 1}, {1, 2},
                      {1, 0, RuleOutputs}, {1, 0, RuleGridSum}, {2, 0, RuleGridTable}};
const Fields kCtcn = {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 0, RuleItems}, {2, 6},
                      {2, 0, RuleItemValues}, {2, 0, RuleItemParams}};
const Fields kInkd = {{1, 1}, {1, 1}, {1, 0, RuleOutputs}, {2, 0, RuleOutputs}};
const Fields kInkdOlder = {{2, 19}};
const Fields kEncd = {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 3}};
const Fields kGmcn = {{1, 1, nullptr, 1}, {1, 1, nullptr, 1}, {1, 256}};
const Fields kWgcn = {{1, 1, nullptr, 1}, {1, 1, nullptr, 1}, {2, 65536}};
const Fields kHucn = {{1, 3}}, kDncn = {{1, 7}}, kOneByte = {{1, 1}}, kOneWord = {{2, 1}},
             kOneLong = {{4, 1}}, kTwoWords = {{2, 2}}, kNineWords = {{2, 9}}, kTagOnly = {};

const Fields& FieldsOf(uint32_t tag, int32_t version) {
  switch (tag) {
  case LutTag("clut"): case LutTag("cgry"): return kGridFields8;
  case LutTag("wlut"): case LutTag("wgry"): return kGridFields16;
  case LutTag("mlut"): return kUniform8;
  case LutTag("wmlt"): return kUniform16;
  case LutTag("egry"): return kEgry;
  case LutTag("abwp"): return kAbwp;
  case LutTag("ctcn"): return kCtcn;
  case LutTag("inkd"): return version < kLutInkdCurrentVersion ? kInkdOlder : kInkd;
  case LutTag("encd"): return kEncd;
  case LutTag("gmcn"): return kGmcn;
  case LutTag("wgcn"): return kWgcn;
  case LutTag("hucn"): return kHucn;
  case LutTag("dncn"): return kDncn;
  case LutTag("chcn"): case LutTag("rstp"): return kOneByte;
  case LutTag("gama"): case LutTag("mdia"): return kOneWord;
  case LutTag("modl"): return kOneLong;
  case LutTag("cdbg"): case LutTag("mdbg"): case LutTag("reso"): return kTwoWords;
  case LutTag("cspc"): case LutTag("csin"): return kNineWords;
  default: return kTagOnly;
  }
}

} // namespace

std::unique_ptr<LutRecord> CreateLutRecord(uint32_t tag, int32_t version) {
  std::unique_ptr<LutRecord> record;
  if (tag == LutTag("inkd")) {
    auto ink = std::unique_ptr<LutInkRecord>(new (std::nothrow) LutInkRecord);
    if (ink) ink->version = version;
    record = std::move(ink);
  } else {
    record.reset(new (std::nothrow) LutRecord);
  }
  if (!record) return nullptr;
  // A step that fails leaves the layout reached so far.
  if (!record->ReserveFields(1) || !record->SetField(0, 4, 1) || !record->RelayoutFrom(0)) return record;
  const Fields& fields = FieldsOf(tag, version);
  if (!record->ReserveFields(1 + static_cast<int>(fields.size()))) return record;
  int i = 1;
  for (const FieldDef& f : fields) record->SetField(i++, f.elementSize, f.rule ? 0 : f.count, f.rule);
  if (!record->RelayoutFrom(1)) return record;
  i = 1;
  for (const FieldDef& f : fields) {
    if (f.defaultValue >= 0) record->SetFieldValue(i, 0, static_cast<uint64_t>(f.defaultValue));
    ++i;
  }
  record->SetFieldValue(0, 0, tag);
  return record;
}

} // namespace lut
