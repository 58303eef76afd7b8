#pragma once
// A print-mode information file: the resource file whose lookups run on caches filled on first
// use and kept until the next open, close or destruction. The offered print modes are scanned
// once per open; the selected print mode's own directory, value set and value table are read
// whole once and every further value under it is found in memory; declarations and rules are read
// once per open, overrides once per print mode. One thread at a time.
//
// The cached declaration and override records start from zeros and take the items that are
// there; an override's flags follow its values (a value check or count check of kind 0, or a
// default of no elements, counts as none).
#include <cstdint>
#include <vector>

#include "resfile/ResourceFile.h"
#include "resfile/TdffBuffer.h"

class PmiFile : public ResourceFile {
public:
  PmiFile();
  ~PmiFile() override;

  // Opens a file in mode 0; a missing path opens nothing and gives 0.
  TdffResult Open(const char* path);
  using ResourceFile::Open;

  TdffResult GetPrintModeIndex(int32_t position, int32_t* printMode) override;
  TdffResult GetPmInfoValue(int32_t printMode, int32_t id, int32_t* elementType, int32_t* count, void* buffer,
                            int32_t capacity) override;
  TdffResult EnumParamIDInfo(void* buffer, int32_t* recordCount, uint32_t* size) override;
  // TDFF_ERR_NOTSUPPORT (size 0, nothing filled) for an id without a declaration.
  TdffResult GetParamIDInfo(int32_t id, void* buffer, uint32_t* size) override;
  // TDFF_ERR_NOTSUPPORT for a print mode without overrides.
  TdffResult EnumPmParamInfo(int32_t printMode, void* buffer, int32_t* recordCount, uint32_t* size) override;
  TdffResult GetPmParamInfo(int32_t printMode, int32_t id, void* buffer, uint32_t* size) override;
  void Reset() override;

  // The whole rule table: groups in file order, each a list of rules.
  TdffResult GetRules(std::vector<PmRuleGroup>* groups);

private:
  struct ParamItems {
    int32_t id;
    std::vector<TdffBuffer> items;
  };
  struct CachedRule {
    int32_t tag;
    std::vector<TdffBuffer> conditions;
    std::vector<TdffBuffer> results;
  };
  struct ItemList {
    int32_t key = -1;
    std::vector<TdffBuffer> items;
  };

  TdffResult FillDeclarations();
  TdffResult FillOverrides(int32_t printMode);
  TdffResult FillRules();
  TdffResult SelectLists(int32_t printMode);
  void ClearCaches();

  std::vector<ParamItems> declarations_;
  std::vector<ParamItems> overrides_;
  int32_t overridesMode_ = -1;
  std::vector<std::vector<CachedRule>> rules_;
  ItemList modeItems_;
  ItemList valueSetItems_;
  ItemList valueTableItems_;
  std::vector<int32_t> offeredModes_;
};
