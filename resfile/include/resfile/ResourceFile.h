#pragma once
// The pipeline's view of a TDFF resource file: kind and identity, the mode mask and the print modes
// it offers, print-mode selection and value lookup, parameter declarations and per-mode overrides
// as flat records, derivation rules, and writers for declarations and overrides. The items and key
// paths are those of PmiTags.h.
//
// Every operation returns a TDFF code and throws nothing; every query on a file without a
// document gives TDFF_ERR_NOTSUPPORT. Single values and id lists are 32-bit items (element type 5
// or 6): another element type gives TDFF_ERR_PARAM, a single value of more than one element
// TDFF_ERR_INSUFFICENT_BUFFER and a range list of odd length TDFF_ERR_FILE. A print-mode index or
// id of -1 names nothing (it would end the key path). The selection and the directory caches
// change on queries: one thread at a time.
//
// Queries that fill a caller's buffer are two-pass: without a buffer, or with one too small, they
// report the count or size needed with TDFF_ERR_INSUFFICENT_BUFFER.
#include <cstdint>
#include <vector>

#include "resfile/PmiRecords.h"
#include "resfile/TdffDirHandle.h"
#include "resfile/TdffErrors.h"
#include "resfile/TdffFile.h"

class TdffItem;

class ResourceFile {
public:
  ResourceFile();
  ResourceFile(const ResourceFile&) = delete;
  ResourceFile& operator=(const ResourceFile&) = delete;
  virtual ~ResourceFile();

  // Reset, open, then take the file's mode mask when it has one.
  virtual TdffResult OpenMemory(const void* image, uint32_t size, int32_t openMode);
  virtual TdffResult Open(const char* path, int32_t openMode);
  virtual TdffResult SaveToMemory(void* buffer, uint32_t capacity, uint32_t* size, uint16_t byteOrderMark);
  virtual TdffResult Save(const char* path, uint16_t byteOrderMark);
  // The kind string; *size is the capacity in, the character count with the NUL out.
  virtual TdffResult GetKind(char* buffer, int32_t* size);
  virtual TdffResult SetModeMask(int32_t mask);
  virtual TdffResult GetFileId(int32_t* value);
  // kHeaderValue1/2 of the file, or kModeHeaderValue1/2 of the print mode; other tags: PARAM.
  virtual TdffResult GetHeaderValue(int32_t tag, int32_t* value, int32_t printMode);
  // The mask item of the file (not the mask in force).
  virtual TdffResult GetModeMask(int32_t* value);
  // The number of offered print modes; -1 when the print modes cannot be counted.
  virtual int32_t GetPrintModeCount();
  virtual TdffResult GetPmInfoIdList(int32_t* buffer, int32_t capacity, int32_t* count);
  virtual TdffResult GetPmValueIdList(int32_t* buffer, int32_t capacity, int32_t* count);
  virtual TdffResult GetPmExtraIdList(int32_t* buffer, int32_t capacity, int32_t* count);
  // The position-th print mode whose flags share a bit with the mask (or that has no flags).
  virtual TdffResult GetPrintModeIndex(int32_t position, int32_t* printMode);
  // The value of an id under a print mode: its own directory, then its value set, then its value
  // table. capacity is in elements of the reported type.
  virtual TdffResult GetPmInfoValue(int32_t printMode, int32_t id, int32_t* elementType, int32_t* count,
                                    void* buffer, int32_t capacity);
  virtual TdffResult GetValueSetValue(int32_t valueSet, int32_t id, int32_t* elementType, int32_t* count,
                                      void* buffer, int32_t capacity);
  virtual TdffResult GetValueTableValue(int32_t valueTable, int32_t id, int32_t* elementType, int32_t* count,
                                        void* buffer, int32_t capacity);
  virtual TdffResult GetColorReproductionList(int32_t printMode, int32_t* buffer, int32_t capacity, int32_t* count);
  // Entries 1, 2 ... of the print mode's threshold table for the id: the first whose threshold is
  // not above value gives its result.
  virtual TdffResult LookupThreshold(int32_t printMode, int32_t id, int32_t value, int32_t* result);
  virtual TdffResult GetItemData(const int32_t* path, int32_t* elementType, int32_t* count, void* buffer,
                                 int32_t capacity);
  // Mode 1 only.
  virtual TdffResult FindItem(const int32_t* path, TdffItem** item);
  virtual TdffResult GetRuleGroupCount(int32_t* count);
  virtual TdffResult GetRuleCount(int32_t groupTag, int32_t* count);
  virtual TdffResult GetRule(int32_t groupPosition, int32_t rulePosition, PmRule* rule);
  virtual TdffResult GetRuleGroupTag(int32_t position, int32_t* tag);
  virtual TdffResult GetRuleTag(int32_t groupTag, int32_t position, int32_t* tag);
  virtual TdffResult GetValueSetIndex(int32_t printMode, int32_t* value);
  virtual TdffResult GetThresholdTableIndex(int32_t printMode, int32_t* value);
  virtual TdffResult GetValueTableIndex(int32_t printMode, int32_t* value);
  // The internal ids that have a declaration, in file order.
  virtual TdffResult GetParamIdList(int32_t* buffer, int32_t capacity, int32_t* count);
  // Records at the start of the buffer, their data after the last one; *size in bytes, in and out.
  virtual TdffResult EnumParamIDInfo(void* buffer, int32_t* recordCount, uint32_t* size);
  virtual TdffResult GetParamIDInfo(int32_t id, void* buffer, uint32_t* size);
  // Mode 1 only: writes each record as the declaration of id.
  virtual TdffResult PutParamIDInfo(int32_t id, const ParamIDInfo* records, int32_t recordCount,
                                    int32_t defaultType);
  virtual TdffResult GetPmParamIdList(int32_t printMode, int32_t* buffer, int32_t capacity, int32_t* count);
  virtual TdffResult EnumPmParamInfo(int32_t printMode, void* buffer, int32_t* recordCount, uint32_t* size);
  virtual TdffResult GetPmParamInfo(int32_t printMode, int32_t id, void* buffer, uint32_t* size);
  // Mode 1 only: writes the blocks each record has (value check, count check, default).
  virtual TdffResult PutPmParamInfo(int32_t printMode, int32_t id, const PmParamInfo* records, int32_t recordCount,
                                    int32_t defaultType);
  virtual TdffResult GetPmHeaderValue(int32_t printMode, int32_t tag, int32_t* value);
  // Closes the file and forgets the selection and the directory caches; the mask stays.
  virtual void Reset();

  TdffFile& File() { return file_; }
  int32_t ModeMask() const { return modeMask_; }

protected:
  // The selected print mode's directories; a failed selection leaves none selected.
  TdffResult SelectPrintMode(int32_t printMode);
  TdffResult ReadModeValue(int32_t printMode, int32_t tag, int32_t* value);
  TdffResult GetModeDirectory(int32_t tableTag, int32_t index, TdffDirHandle* handle);
  TdffResult GetParamDirectory(int32_t id, TdffDirHandle* handle);
  TdffResult GetPmParamDirectory(int32_t printMode, int32_t id, TdffDirHandle* handle);
  TdffResult ReadRuleList(const TdffDirHandle& rule, int32_t listTag, std::vector<RuleEntry>* list);
  // The offered print modes in file order, up to limit of them.
  TdffResult ScanPrintModes(size_t limit, std::vector<int32_t>* modes);

  struct Selection {
    int32_t printMode = -1;
    int32_t valueSet = 0;
    int32_t valueTable = 0;
    int32_t thresholdTable = 0;
    TdffDirHandle modeDir;
    TdffDirHandle valueSetDir;
    TdffDirHandle valueTableDir;
    TdffDirHandle thresholdValueDir; // the value table of the threshold-table index
  };
  const Selection& Selected() const { return selection_; }

private:
  struct ParamDir {
    int32_t printMode; // -1 for a declaration
    int32_t id;
    TdffDirHandle handle;
  };
  TdffResult CachedParamDirectory(int32_t printMode, int32_t id, TdffDirHandle* handle);
  void TakeModeMask();

  TdffFile file_;
  int32_t modeMask_ = -1;
  Selection selection_;
  std::vector<ParamDir> declarationDirs_;
  std::vector<ParamDir> overrideDirs_;
};
