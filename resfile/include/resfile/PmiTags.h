#pragma once
// Tags of the items of a print-mode information (PMI) file. Key paths are absolute: the kind, the
// identity and the mode mask at the root; print modes, value sets, value tables, threshold
// tables and id lists under kPmiTables; rule groups under kPmiRules; declarations and per-mode
// overrides under kPmiParams.
#include <cstdint>

namespace pmi {

// Root items.
inline constexpr int32_t kKind = 0x40000001;         // string: "PMID" primary, "KXMI" secondary
inline constexpr int32_t kFileId = 0x40000003;       // the two files of a pair hold the same value
inline constexpr int32_t kModeMask = 0x40000004;     // a print mode is offered when its flags share a bit
inline constexpr int32_t kHeaderValue1 = 0x40000005;
inline constexpr int32_t kHeaderValue2 = 0x40000006;
inline constexpr int32_t kTables = 0x40000007;
inline constexpr int32_t kRules = 0x40000008;        // rule groups 0, 1, 2 ...
inline constexpr int32_t kParams = 0x4000000a;

// Under kTables.
inline constexpr int32_t kPrintModes = 0x40001001;   // one directory per print-mode index
inline constexpr int32_t kValueSets = 0x40001002;
inline constexpr int32_t kThresholdTables = 0x40001003;
inline constexpr int32_t kValueTables = 0x40001004;
inline constexpr int32_t kInfoIds = 0x4000100a;      // ids the print-mode queries report
inline constexpr int32_t kValueIds = 0x4000100b;     // ids every print mode sets when selected
inline constexpr int32_t kExtraIds = 0x4000100c;

// Items of a print mode's own directory.
inline constexpr int32_t kBaseMode = 0x40003001;     // secondary file: the primary mode inherited from
inline constexpr int32_t kModeFlags = 0x40003002;
inline constexpr int32_t kModeHeaderValue1 = 0x40003050;
inline constexpr int32_t kModeHeaderValue2 = 0x40003051;
inline constexpr int32_t kValueSetIndex = 0x40003064;
inline constexpr int32_t kThresholdTableIndex = 0x40003065;
inline constexpr int32_t kValueTableIndex = 0x40003066;

// The colour-reproduction values a value set supports (an internal id).
inline constexpr int32_t kColorReproductionId = 1570;

// A rule's two lists.
inline constexpr int32_t kRuleConditions = 0x400032bc;
inline constexpr int32_t kRuleResults = 0x400032bd;

// Under kParams.
inline constexpr int32_t kDeclarations = 0x400011f4; // kDeclarations, id
inline constexpr int32_t kOverrides = 0x400011f5;    // kOverrides, print mode, id

// Items of a declaration; an override holds kValueCheck..kDefault and kCountCheck..kAllowEmpty.
inline constexpr int32_t kTypeCode = 0x40003258;
inline constexpr int32_t kAccess = 0x40003259;
inline constexpr int32_t kValueCheck = 0x4000325a;
inline constexpr int32_t kValueRanges = 0x4000325b;  // pairs of minimum and maximum
inline constexpr int32_t kValueList = 0x4000325c;
inline constexpr int32_t kDefault = 0x4000325d;
inline constexpr int32_t kName = 0x4000325e;
inline constexpr int32_t kCountCheck = 0x4000325f;
inline constexpr int32_t kCountRanges = 0x40003260;
inline constexpr int32_t kAllowEmpty = 0x40003261;
inline constexpr int32_t kPublicId = 0x40003262;

// A declaration without a public id; the parameter store then takes the built-in one.
inline constexpr int32_t kNoPublicId = -9999;

// Print-mode indexes up to this belong to the primary file, higher ones to the secondary.
inline constexpr int32_t kLastPrimaryMode = 99999999;

} // namespace pmi
