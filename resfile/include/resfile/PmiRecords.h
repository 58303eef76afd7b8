#pragma once
// The records that the declaration and override queries write into a caller's buffer, and the
// rule lists. Record pointers point into the data area of the same buffer, which follows the
// records; every block of the data area starts on an 8-byte boundary, so lists and defaults can
// be read in their element types.
#include <cstdint>
#include <vector>

struct PmiRange {
  int32_t minimum;
  int32_t maximum;
};

// One parameter declaration.
struct ParamIDInfo {
  int32_t internalId;
  int32_t publicId;         // pmi::kNoPublicId when the declaration gives none
  int32_t typeCode;
  int32_t access;
  int32_t valueCheck;
  const PmiRange* valueRanges;
  int32_t valueRangeCount;  // pairs
  const int32_t* valueList;
  int32_t valueListCount;
  int32_t countCheck;
  const PmiRange* countRanges;
  int32_t countRangeCount;
  int32_t allowEmpty;
  const char* name;         // NUL-terminated
  int32_t defaultCount;     // elements, in the default item's element type
  const void* defaultValue;
};

// One per-mode override of a declaration's checks and default.
struct PmParamInfo {
  int32_t internalId;
  int32_t hasValueCheck;
  int32_t valueCheck;
  const PmiRange* valueRanges;
  int32_t valueRangeCount;
  const int32_t* valueList;
  int32_t valueListCount;
  int32_t hasCountCheck;
  int32_t countCheck;
  const PmiRange* countRanges;
  int32_t countRangeCount;
  int32_t allowEmpty;
  int32_t hasDefault;
  int32_t defaultCount;
  const void* defaultValue;
};

// One condition or result of a rule: an internal id and its values.
struct RuleEntry {
  int32_t internalId;
  std::vector<int32_t> values;
};

struct PmRule {
  std::vector<RuleEntry> conditions;
  std::vector<RuleEntry> results;
};

using PmRuleGroup = std::vector<PmRule>;
