// The main-table view of a LUT container.
#include "lut/LutTableView.h"

#include <new>

namespace lut {
namespace {

// Field positions of the clut and wlut kinds.
constexpr int kInputs = 1, kOutputs = 2, kGrid = 4, kCodes = 5, kCurves = 6, kTable = 7;

bool Has(const LutDocument& d, const char (&tag)[5]) { return d.FindRecord(LutTag(tag)) != nullptr; }

// Of a companion pair only one member, and only the one of the main table's depth.
bool CompanionsFit(const LutDocument& d, int depth, const char (&eight)[5], const char (&sixteen)[5]) {
  const bool a = Has(d, eight), b = Has(d, sixteen);
  if (a && b) return false;
  return !(a && depth != 1) && !(b && depth != 2);
}

uint64_t CurveStart(const LutRecord& r, int input) {
  uint64_t skip = 0;
  for (int j = 0; j < input && j < static_cast<int>(r.FieldCount(kGrid)); ++j) skip += r.FieldValue(kGrid, j);
  return skip;
}

} // namespace

void LutTableView::Reset() {
  cache_.reset();
  stepValue = 0;
  depthMode = 0;
  document.Clear();
}

LutRecord* LutTableView::MainRecord() const {
  if (depthMode == 1) return document.FindRecord(LutTag("clut"));
  if (depthMode == 2) return document.FindRecord(LutTag("wlut"));
  return nullptr;
}

bool LutTableView::CheckTableSet() const {
  const bool clut = Has(document, "clut"), wlut = Has(document, "wlut");
  if (clut == wlut) return false;
  const int depth = clut ? 1 : 2;
  return CompanionsFit(document, depth, "mlut", "wmlt") && CompanionsFit(document, depth, "cgry", "wgry") &&
         CompanionsFit(document, depth, "gmcn", "wgcn");
}

bool LutTableView::ReadStepAndDepth() {
  const LutRecord* step = document.FindRecord(LutTag("rstp"));
  if (step == nullptr || step->FieldCount(1) != 1) return false;
  stepValue = static_cast<int32_t>(step->FieldValue(1));
  const bool clut = Has(document, "clut"), wlut = Has(document, "wlut");
  if (clut == wlut) return false;
  depthMode = clut ? 1 : 2;
  return true;
}

bool LutTableView::Load(int64_t size, const uint8_t* data) {
  if (size <= 0 || data == nullptr) return false;
  Reset();
  if (document.ReadMemory(size, data, 0) && CheckTableSet() && ReadStepAndDepth()) return true;
  Reset();
  return false;
}

bool LutTableView::Save(uint8_t* buffer, int64_t size) {
  if (!CheckTableSet() || (depthMode != 1 && depthMode != 2)) return false;
  return document.WriteMemory(size, buffer);
}

int32_t LutTableView::InputChannels() const {
  const LutRecord* r = MainRecord();
  return r ? static_cast<int32_t>(r->FieldValue(kInputs)) : -1;
}
int32_t LutTableView::OutputChannels() const {
  const LutRecord* r = MainRecord();
  return r ? static_cast<int32_t>(r->FieldValue(kOutputs)) : -1;
}
int32_t LutTableView::GridPoints(int i) const {
  const LutRecord* r = MainRecord();
  if (r == nullptr || i < 0 || static_cast<uint32_t>(i) >= r->FieldCount(kGrid)) return -1;
  return static_cast<int32_t>(r->FieldValue(kGrid, static_cast<uint32_t>(i)));
}
const uint8_t* LutTableView::OutputCodes() const {
  const LutRecord* r = MainRecord();
  if (r == nullptr) return nullptr;
  // The codes of every output channel, or none: a reader indexes them by channel.
  const int32_t outputs = OutputChannels();
  if (outputs <= 0 || r->FieldCount(kCodes) < static_cast<uint32_t>(outputs)) return nullptr;
  return r->DataPtr(r->FieldOffset(kCodes), static_cast<uint32_t>(outputs));
}
int32_t LutTableView::CurveValue(int input, int index) const {
  const LutRecord* r = MainRecord();
  if (r == nullptr || input < 0 || index < 0 || static_cast<uint32_t>(input) >= r->FieldCount(kGrid) ||
      static_cast<uint64_t>(index) >= r->FieldValue(kGrid, static_cast<uint32_t>(input)))
    return -1;
  return static_cast<int32_t>(r->FieldValue(kCurves, static_cast<uint32_t>(CurveStart(*r, input) + index)));
}

uint64_t LutTableView::TableCount() const {
  const LutRecord* r = MainRecord();
  if (r == nullptr) return 0;
  const uint64_t n = r->FieldValue(kInputs);
  if (n != 3 && n != 4) return 0;
  // The record's own count is m x the product of its grid sizes, formed with overflow checks.
  return r->FieldCount(kTable);
}

const int32_t* LutTableView::TableValues() {
  if (cache_) return cache_.get();
  const LutRecord* r = MainRecord();
  const uint64_t count = TableCount();
  if (r == nullptr || count == 0) return nullptr;
  cache_.reset(new (std::nothrow) int32_t[count]);
  if (!cache_) return nullptr;
  for (uint64_t i = 0; i < count; ++i)
    cache_[i] = static_cast<int32_t>(r->FieldValue(kTable, static_cast<uint32_t>(i)));
  return cache_.get();
}

const int32_t* LutTableView::NodeValues(uint64_t node) {
  const int32_t* table = TableValues();
  const int32_t m = OutputChannels();
  if (table == nullptr || m <= 0 || (node + 1) * static_cast<uint64_t>(m) > TableCount()) return nullptr;
  return table + node * static_cast<uint64_t>(m);
}

bool LutTableView::SetTableValues(const int32_t* values) {
  LutRecord* r = MainRecord();
  const uint64_t count = TableCount();
  if (values == nullptr || r == nullptr || count == 0) return false;
  const uint64_t mask = depthMode == 1 ? 0xFF : 0xFFFF;
  for (uint64_t i = 0; i < count; ++i)
    r->SetFieldValue(kTable, static_cast<uint32_t>(i), static_cast<uint32_t>(values[i]) & mask);
  cache_.reset();
  return true;
}

const uint8_t* LutCurveData8(const LutRecord& record, int input) {
  return record.DataPtr(static_cast<uint32_t>(record.FieldOffset(kCurves) + CurveStart(record, input)), 0);
}
const uint16_t* LutCurveData16(const LutRecord& record, int input) {
  return reinterpret_cast<const uint16_t*>(
      record.DataPtr(static_cast<uint32_t>(record.FieldOffset(kCurves) + 2 * CurveStart(record, input)), 0));
}

} // namespace lut
