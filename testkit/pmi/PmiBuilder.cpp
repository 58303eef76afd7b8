#include "testkit/PmiBuilder.h"

#include <cstring>
#include <stdexcept>

#include "resfile/TdffItem.h"

namespace testkit {

namespace {

void Require(TdffResult code, const std::string& what) {
  if (code != TDFF_OK) throw std::runtime_error("PmiBuilder: " + what + ": " + TdffErrorName(code));
}

std::vector<uint8_t> BytesOf(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(p, p + size);
}

} // namespace

PmiDeclaration PmiDeclaration::Int32(int32_t id, std::string name, int32_t defaultValue) {
  PmiDeclaration d;
  d.id = id;
  d.typeCode = 1;
  d.name = std::move(name);
  d.defaultCount = 1;
  d.defaultBytes = BytesOf(&defaultValue, sizeof defaultValue);
  return d;
}

PmiDeclaration PmiDeclaration::Int32Array(int32_t id, std::string name, const std::vector<int32_t>& defaults) {
  PmiDeclaration d;
  d.id = id;
  d.typeCode = -1;
  d.name = std::move(name);
  d.defaultCount = static_cast<int32_t>(defaults.size());
  d.defaultBytes = BytesOf(defaults.data(), defaults.size() * sizeof(int32_t));
  return d;
}

PmiDeclaration PmiDeclaration::String(int32_t id, std::string name, std::string_view defaultText) {
  PmiDeclaration d;
  d.id = id;
  d.typeCode = -4;
  d.name = std::move(name);
  d.defaultType = kTdffString;
  std::string text(defaultText);
  d.defaultCount = static_cast<int32_t>(text.size() + 1);
  d.defaultBytes = BytesOf(text.c_str(), text.size() + 1);
  return d;
}

PmiBuilder::PmiBuilder(std::string_view kind, int32_t fileId) : file_(std::make_unique<ResourceFile>()) {
  // An empty image gives the tree to write into.
  const std::vector<uint8_t> empty = TdffBuilder().Image();
  Require(file_->OpenMemory(empty.data(), static_cast<uint32_t>(empty.size()), kTdffOpenTree), "open");
  std::string text(kind);
  Set({pmi::kKind}, kTdffString, static_cast<int32_t>(text.size() + 1), text.c_str());
  Int32s({pmi::kFileId}, {fileId});
}

PmiBuilder& PmiBuilder::Set(const TdffKey& key, int32_t elementType, int32_t count, const void* data) {
  Require(file_->File().SetItemData(TdffPath(key).data(), elementType, count, data), "set item");
  return *this;
}

PmiBuilder& PmiBuilder::Int32s(const TdffKey& key, const std::vector<int32_t>& values) {
  return Set(key, kTdffSInt32, static_cast<int32_t>(values.size()), values.data());
}

PmiBuilder& PmiBuilder::Directory(const TdffKey& key) {
  std::unique_ptr<TdffItem> directory = TdffItem::Create(key.back(), kTdffDirectory);
  TdffKey parent(key.begin(), key.end() - 1);
  Require(file_->File().Document()->PutItem(TdffPath(parent).data(), directory.get()), "directory");
  return *this;
}

PmiBuilder& PmiBuilder::ModeMask(int32_t mask) { return Int32s({pmi::kModeMask}, {mask}); }

PmiBuilder& PmiBuilder::PrintMode(int32_t printMode, int32_t valueSet, int32_t valueTable, int32_t thresholdTable,
                                  std::optional<int32_t> flags) {
  const TdffKey mode = {pmi::kTables, pmi::kPrintModes, printMode};
  auto at = [&](int32_t tag) {
    TdffKey key = mode;
    key.push_back(tag);
    return key;
  };
  Int32s(at(pmi::kValueSetIndex), {valueSet});
  Int32s(at(pmi::kValueTableIndex), {valueTable});
  Int32s(at(pmi::kThresholdTableIndex), {thresholdTable});
  if (flags) Int32s(at(pmi::kModeFlags), {*flags});
  return *this;
}

PmiBuilder& PmiBuilder::BaseMode(int32_t printMode, int32_t primaryMode) {
  return Int32s({pmi::kTables, pmi::kPrintModes, printMode, pmi::kBaseMode}, {primaryMode});
}

PmiBuilder& PmiBuilder::ModeValue(int32_t printMode, int32_t id, const std::vector<int32_t>& values) {
  return Int32s({pmi::kTables, pmi::kPrintModes, printMode, id}, values);
}

PmiBuilder& PmiBuilder::ModeString(int32_t printMode, int32_t id, std::string_view text) {
  std::string terminated(text);
  return Set({pmi::kTables, pmi::kPrintModes, printMode, id}, kTdffString,
             static_cast<int32_t>(terminated.size() + 1), terminated.c_str());
}

PmiBuilder& PmiBuilder::SetValue(int32_t valueSet, int32_t id, const std::vector<int32_t>& values) {
  return Int32s({pmi::kTables, pmi::kValueSets, valueSet, id}, values);
}

PmiBuilder& PmiBuilder::TableValue(int32_t valueTable, int32_t id, const std::vector<int32_t>& values) {
  return Int32s({pmi::kTables, pmi::kValueTables, valueTable, id}, values);
}

PmiBuilder& PmiBuilder::Thresholds(int32_t table, int32_t id, const std::vector<PmiRange>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    Int32s({pmi::kTables, pmi::kThresholdTables, table, id, static_cast<int32_t>(i + 1)},
           {entries[i].minimum, entries[i].maximum});
  }
  return *this;
}

PmiBuilder& PmiBuilder::InfoIds(const std::vector<int32_t>& ids) { return Int32s({pmi::kTables, pmi::kInfoIds}, ids); }
PmiBuilder& PmiBuilder::ValueIds(const std::vector<int32_t>& ids) { return Int32s({pmi::kTables, pmi::kValueIds}, ids); }
PmiBuilder& PmiBuilder::ExtraIds(const std::vector<int32_t>& ids) { return Int32s({pmi::kTables, pmi::kExtraIds}, ids); }

PmiBuilder& PmiBuilder::Declare(const PmiDeclaration& d) {
  ParamIDInfo r{};
  r.internalId = d.id;
  r.publicId = d.publicId;
  r.typeCode = d.typeCode;
  r.access = d.access;
  r.valueCheck = d.valueCheck;
  r.valueRanges = d.valueRanges.data();
  r.valueRangeCount = static_cast<int32_t>(d.valueRanges.size());
  r.valueList = d.valueList.data();
  r.valueListCount = static_cast<int32_t>(d.valueList.size());
  r.countCheck = d.countCheck;
  r.countRanges = d.countRanges.data();
  r.countRangeCount = static_cast<int32_t>(d.countRanges.size());
  r.allowEmpty = d.allowEmpty;
  r.name = d.name.c_str();
  r.defaultCount = d.defaultCount;
  r.defaultValue = d.defaultBytes.data();
  Require(file_->PutParamIDInfo(d.id, &r, 1, d.defaultType), "declaration of " + std::to_string(d.id));
  return *this;
}

PmiBuilder& PmiBuilder::Override(int32_t printMode, const PmiOverride& o) {
  PmParamInfo r{};
  r.internalId = o.id;
  r.hasValueCheck = o.valueCheck.has_value();
  r.valueCheck = o.valueCheck.value_or(0);
  r.valueRanges = o.valueRanges.data();
  r.valueRangeCount = static_cast<int32_t>(o.valueRanges.size());
  r.valueList = o.valueList.data();
  r.valueListCount = static_cast<int32_t>(o.valueList.size());
  r.hasCountCheck = o.countCheck.has_value();
  r.countCheck = o.countCheck.value_or(0);
  r.countRanges = o.countRanges.data();
  r.countRangeCount = static_cast<int32_t>(o.countRanges.size());
  r.allowEmpty = o.allowEmpty;
  r.hasDefault = o.defaultValues.has_value();
  r.defaultCount = o.defaultValues ? static_cast<int32_t>(o.defaultValues->size()) : 0;
  r.defaultValue = o.defaultValues ? o.defaultValues->data() : nullptr;
  Require(file_->PutPmParamInfo(printMode, o.id, &r, 1, kTdffSInt32), "override of " + std::to_string(o.id));
  return *this;
}

PmiBuilder& PmiBuilder::Rule(int32_t group, int32_t ruleTag, const std::vector<RuleEntry>& conditions,
                             const std::vector<RuleEntry>& results) {
  for (auto [listTag, list] : {std::pair{pmi::kRuleConditions, &conditions}, std::pair{pmi::kRuleResults, &results}}) {
    Directory({pmi::kRules, group, ruleTag, listTag});
    for (const RuleEntry& entry : *list) Int32s({pmi::kRules, group, ruleTag, listTag, entry.internalId}, entry.values);
  }
  return *this;
}

std::vector<uint8_t> PmiBuilder::Image(uint16_t byteOrderMark) {
  uint32_t size = 0;
  TdffResult first = file_->SaveToMemory(nullptr, 0, &size, byteOrderMark);
  if (first != TDFF_ERR_INSUFFICENT_BUFFER) Require(first, "size");
  std::vector<uint8_t> image(size, 0);
  Require(file_->SaveToMemory(image.data(), size, &size, byteOrderMark), "save");
  return image;
}

void PmiBuilder::Save(const std::string& path, uint16_t byteOrderMark) {
  Require(file_->Save(path.c_str(), byteOrderMark), "save " + path);
}

} // namespace testkit
