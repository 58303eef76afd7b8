#pragma once
// Builds a print-mode information file through ResourceFile's writers (SetItemData for items,
// PutParamIDInfo for declarations, PutPmParamInfo for overrides). Key paths are given without
// their closing -1. A failure throws std::runtime_error naming what was written.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resfile/PmiRecords.h"
#include "resfile/PmiTags.h"
#include "resfile/ResourceFile.h"
#include "resfile/TdffFormat.h"
#include "testkit/TdffBuilder.h"

namespace testkit {

// A parameter declaration as the writer takes it; the default is given as raw elements.
struct PmiDeclaration {
  int32_t id = 0;
  int32_t typeCode = 1;
  int32_t access = 0;
  std::string name;
  int32_t publicId = pmi::kNoPublicId;
  int32_t valueCheck = 0;
  std::vector<PmiRange> valueRanges;
  std::vector<int32_t> valueList;
  int32_t countCheck = 0;
  std::vector<PmiRange> countRanges;
  int32_t allowEmpty = 0;
  int32_t defaultType = kTdffSInt32;
  int32_t defaultCount = 0;
  std::vector<uint8_t> defaultBytes;

  // A 32-bit scalar (type code 1) with one default value.
  static PmiDeclaration Int32(int32_t id, std::string name, int32_t defaultValue);
  // A 32-bit array (type code -1) with its default elements.
  static PmiDeclaration Int32Array(int32_t id, std::string name, const std::vector<int32_t>& defaults);
  // A string (type code -4) with its default text.
  static PmiDeclaration String(int32_t id, std::string name, std::string_view defaultText);
};

// A per-mode override: each block is written when it is set.
struct PmiOverride {
  int32_t id = 0;
  std::optional<int32_t> valueCheck;
  std::vector<PmiRange> valueRanges;
  std::vector<int32_t> valueList;
  std::optional<int32_t> countCheck;
  std::vector<PmiRange> countRanges;
  int32_t allowEmpty = 0;
  std::optional<std::vector<int32_t>> defaultValues; // 32-bit elements
};

class PmiBuilder {
public:
  // A file of the kind ("PMID" primary, "KXMI" secondary) and identity.
  explicit PmiBuilder(std::string_view kind = "PMID", int32_t fileId = 1);

  PmiBuilder& ModeMask(int32_t mask);
  // A print mode naming its value set, value table and threshold table (0: none), with flags when
  // given.
  PmiBuilder& PrintMode(int32_t printMode, int32_t valueSet, int32_t valueTable, int32_t thresholdTable = 0,
                        std::optional<int32_t> flags = std::nullopt);
  // Secondary files: the primary print mode this one inherits from.
  PmiBuilder& BaseMode(int32_t printMode, int32_t primaryMode);
  PmiBuilder& ModeValue(int32_t printMode, int32_t id, const std::vector<int32_t>& values);
  PmiBuilder& ModeString(int32_t printMode, int32_t id, std::string_view text);
  PmiBuilder& SetValue(int32_t valueSet, int32_t id, const std::vector<int32_t>& values);
  PmiBuilder& TableValue(int32_t valueTable, int32_t id, const std::vector<int32_t>& values);
  // Entries 1, 2 ... of the threshold table for the id, each {threshold, result}.
  PmiBuilder& Thresholds(int32_t table, int32_t id, const std::vector<PmiRange>& entries);
  PmiBuilder& InfoIds(const std::vector<int32_t>& ids);
  PmiBuilder& ValueIds(const std::vector<int32_t>& ids);
  PmiBuilder& ExtraIds(const std::vector<int32_t>& ids);
  PmiBuilder& Declare(const PmiDeclaration& declaration);
  PmiBuilder& Override(int32_t printMode, const PmiOverride& override);
  // One rule of the group: its conditions and results.
  PmiBuilder& Rule(int32_t group, int32_t ruleTag, const std::vector<RuleEntry>& conditions,
                   const std::vector<RuleEntry>& results);

  // Any item or directory, for what the helpers above do not cover.
  PmiBuilder& Set(const TdffKey& key, int32_t elementType, int32_t count, const void* data);
  PmiBuilder& Int32s(const TdffKey& key, const std::vector<int32_t>& values);
  PmiBuilder& Directory(const TdffKey& key);

  std::vector<uint8_t> Image(uint16_t byteOrderMark = kTdffLittleEndianMark);
  void Save(const std::string& path, uint16_t byteOrderMark = kTdffLittleEndianMark);
  ResourceFile& File() { return *file_; }

private:
  std::unique_ptr<ResourceFile> file_;
};

} // namespace testkit
