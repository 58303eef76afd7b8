#pragma once
// The parameter store of a pipeline instance. It declares the parameters of the print-mode
// resource in the parameter table, keeps the settings-file paths for re-initialisation, selects
// print modes, converts public ids, applies the per-id rules of a store (ink factors, print-mode
// change, secondary print-mode file, string limits, media-profile check) and derives the
// parameters of each page.
//
// The store takes no lock: its operations run on the thread of the pipeline call. The table it
// works on guards itself, so the value callbacks may run on worker threads meanwhile.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ParamTable.h"
#include "TrovErrors.h"

struct ParamIDInfo;
struct PmParamInfo;
struct PmRule;

namespace pipeline {

class PrintModeResource;
struct PmInfoValue;

inline constexpr size_t kStoreMessageCapacity = 2048;
// Ink-code lists and per-ink factors handle at most this many inks.
inline constexpr int32_t kMaxInkCodes = 20;
// Ink codes with a factor of their own besides the colour inks.
inline constexpr int32_t kWhiteInkCode = 218;
inline constexpr int32_t kMetallicInkCode = 219;

// A settings-file path or integer given at creation.
struct StorePath {
  int32_t id;
  std::string text;
};
struct StoreInteger {
  int32_t id;
  int32_t value;
};

class ParamStore {
public:
  // Both are owned by the pipeline instance and outlive the store; either may be null, which
  // makes the operations that need it fail with TROV_ERR_INTERNAL.
  ParamStore(ParamTable* table, PrintModeResource* resource) : table_(table), resource_(resource) {}
  ParamStore(const ParamStore&) = delete;
  ParamStore& operator=(const ParamStore&) = delete;

  // Builds the table from the resource's declarations. Given paths replace the kept ones; the
  // kept paths and the given integers are stored, then the print mode of 258 is selected.
  TrovResult Initialize(const std::vector<StorePath>* paths, const std::vector<StoreInteger>* integers);

  // The internal id of a public id: the first declared pair, else 528 for INKSET_ALL(prt).
  TrovResult ConvertParamID(int32_t publicId, int32_t* internalId) const;

  // Stores a value with the rules of its id; check applies the access rule.
  TrovResult SetValue(int32_t id, const void* data, int32_t count, bool check);
  TrovResult GetValueCount(int32_t id, int32_t* count, bool check) const;
  // The two-pass copy; ink-code lists give only their non-negative codes.
  TrovResult GetValues(int32_t id, void* buffer, int32_t* number, bool check) const;

  // Indexes of the offered print modes (filtered by the spool type in force); *number is the
  // capacity on entry and the count on return.
  TrovResult EnumPrintModes(int32_t* buffer, int32_t* number);
  // Applies the mode's overrides and values; 258 is stored by the caller after success.
  TrovResult SelectPrintMode(int32_t mode);
  // 0 when the value is in the current print mode's colour-reproduction list.
  TrovResult IsColorReproductionSupported(int32_t value);

  // The page derivations: conditional rules, then the page data blocks 1585 and 1586.
  TrovResult UpdateInternalParameters();
  // Loads the layer weave parameters of the page's layer count into 2314.
  TrovResult SetWeaveLayerParameters(int32_t outGroupInfoNum);

  // 1 when the printer model name (1282) holds the maker's name, 2 when it does not, 0 when it
  // holds no text. *text receives the stored name when given.
  int32_t TestMakerModelString(const char** text) const;

  // Text of the last failure; cleared by every SetValue.
  const char* Message() const { return message_; }
  ParamTable* Table() const { return table_; }
  PrintModeResource* Resource() const { return resource_; }

private:
  // Per-id store rules.
  TrovResult StoreReinitialize(const void* data, int32_t count);
  TrovResult StorePrintModeIndex(const void* data, int32_t count, bool check);
  TrovResult StoreSecondaryPmiFolder(const void* data, int32_t count, bool check);
  TrovResult StoreGeoEdgeOn(const void* data, int32_t count, bool check);
  TrovResult StoreInkAmountMode(const void* data, int32_t count, bool check);
  TrovResult StoreMeasuredText(const void* data, int32_t count, bool check);
  TrovResult StoreColorControlBytes(const void* data, int32_t count, bool check);
  TrovResult StoreInkFactor1024(const void* data, int32_t count, bool check);
  TrovResult StoreInkFactorPercent(const void* data, int32_t count, bool check);
  TrovResult StoreModeInkFactorPercent(const int32_t* values, int32_t count);
  TrovResult StoreSummaryInkFactor(int32_t id, const void* data, int32_t count, bool check);
  TrovResult StorePlaneMaskTuples(const void* data, int32_t count, bool check);
  TrovResult StoreCalibration(int32_t id, const void* data, int32_t count, bool check);
  // Texts cut to the largest count their count ranges permit.
  TrovResult SetStringLimited(int32_t id, const void* text, int32_t count);
  TrovResult CheckMediaProfile(int32_t id);
  TrovResult AttachSecondaryPmi(const char* folder);

  // Initialisation.
  TrovResult DeclareParameters();
  // Declares one parameter from its record; buffer and size bound what the record points to.
  TrovResult SetParamIdInfo(const ParamIDInfo& info, const void* buffer, uint64_t size);
  // Frees what the halftone module's conversion cache record (1627) holds and empties it.
  void ReleaseConversionCache();

  // Ink factors.
  TrovResult SetInkFactorTable(const int32_t* values, int32_t count, int32_t unit);
  int32_t ClampToRange(int32_t id, int32_t value) const;
  void DeriveInkFactorSummary(const int32_t* values, int32_t count);
  std::vector<int32_t> MapToPrinterInkSet(const int32_t* values, const int32_t* codes, int32_t count, int32_t id,
                                          int32_t defaultValue) const;
  TrovResult SetColourInkFactor(int32_t percent);
  TrovResult SetSingleInkFactor(int32_t percent, int32_t inkCode);
  void ForceInkListFactor(int32_t percent);
  TrovResult StoreInkFactorPair(const int32_t* percents, const int32_t* codes, int32_t count);

  // Page derivations.
  TrovResult ApplyConditionalRules();
  // Applies the rule's results when all its conditions match.
  TrovResult ApplyRule(const PmRule& rule, bool* matched);
  bool EvaluateConditions(const PmRule& rule) const;
  // One item of the halftone resource (264) under {0x40000019, tag}: *size is the capacity on
  // entry and the item's byte size on return.
  TrovResult ReadResourceItem(int32_t tag, void* buffer, int32_t* size);
  // Whether the stored value of id matches a condition's expected values. A value that cannot be
  // read into as many elements as are expected does not match.
  bool MatchesCondition(int32_t id, const std::vector<int32_t>& expected) const;
  // The paper width (784) or height (785), when not given, from the rule's value in 1/360 inch.
  TrovResult ApplyPaperSizeValue(int32_t id, int32_t resolutionId, const std::vector<int32_t>& values);
  TrovResult LoadFileIntoParam(int32_t targetId, int32_t pathId);
  TrovResult DerivePageData(int32_t targetId, int32_t bytesId, int32_t pathId);

  // Print modes.
  // The offered print modes of both files, kept in 259.
  int32_t CountPrintModes();
  // The offered modes whose spool types (833) allow the spool type.
  TrovResult ListModesForSpoolType(int32_t spoolType, std::vector<int32_t>& listed);
  TrovResult ApplyPrintModeInfo(int32_t mode);
  TrovResult ApplyOverride(const PmParamInfo& info, const void* buffer, uint64_t size);
  TrovResult ApplyPrintModeValues(int32_t mode);
  TrovResult StoreModeValue(const PmInfoValue& value);

  // The value of id converted to 32-bit integers (unchecked); empty when it holds none.
  TrovResult ReadInt32s(int32_t id, std::vector<int32_t>& values, bool check = false) const;
  // The first element of ReadInt32s; TROV_ERR_PARAM_NOT_SUPPORT when the id holds no value.
  TrovResult ReadInt(int32_t id, int32_t* value) const;
  // The non-negative codes of an ink-code list, read through a buffer of kMaxInkCodes codes.
  TrovResult ReadInkCodes(int32_t id, std::vector<int32_t>& codes, bool check) const;
  // Stores 32-bit values into an entry of any numeric type, converted to its element type.
  TrovResult StoreInt32Values(int32_t id, const int32_t* values, int32_t count);
  void SetMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));

  char message_[kStoreMessageCapacity] = {};
  ParamTable* table_;
  PrintModeResource* resource_;
  std::vector<StorePath> paths_;
  struct PublicPair {
    int32_t public_id;
    int32_t internal_id;
  };
  std::vector<PublicPair> publicIds_;
};

// GetValueFunc on the store's table; the command resource reader of spool type 5 is handed this
// with the store as its context. 0 when the store or its table is missing.
int32_t StoreGetValueFunc(void* store, int32_t id, void** data, int32_t* elementSize, int32_t* type);

} // namespace pipeline
