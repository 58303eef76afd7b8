#pragma once
// Builds ParamIDInfo and PmParamInfo records, with their data areas, from the items of one
// declaration or override directory, read from the file or taken from a cache. Throws
// TdffException.
//
// Two sets of rules: the resource file's reading requires every item a declaration must hold
// (TDFF_ERR_NOTSUPPORT when one is absent) and sets an override's flags by which items are
// present; the PMI file's reading of its caches starts from zeros, takes what is there and sets an
// override's flags from the values.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "resfile/PmiRecords.h"
#include "resfile/TdffBuffer.h"
#include "resfile/TdffDocument.h"

struct ParamItem {
  int32_t elementType = 0;
  int32_t count = 0;
  const uint8_t* bytes = nullptr;
};

class ParamItemSource {
public:
  virtual ~ParamItemSource() = default;
  // False when the directory has no item with the tag.
  virtual bool Find(int32_t tag, ParamItem* item) = 0;
};

// The items of a cached directory; a tag held twice answers with the later item.
class BufferItemSource final : public ParamItemSource {
public:
  explicit BufferItemSource(const std::vector<TdffBuffer>& items) : items_(items) {}
  bool Find(int32_t tag, ParamItem* item) override;

private:
  const std::vector<TdffBuffer>& items_;
};

// The items of a directory in the file, read as they are asked for.
class FileItemSource final : public ParamItemSource {
public:
  FileItemSource(TdffDocument& doc, const TdffDirHandle& dir) : doc_(doc), dir_(dir) {}
  bool Find(int32_t tag, ParamItem* item) override;

private:
  struct Held {
    int32_t elementType;
    int32_t count;
    std::vector<uint8_t> bytes; // what the records copy from
  };
  TdffDocument& doc_;
  TdffDirHandle dir_;
  std::map<int32_t, std::optional<Held>> read_; // by tag, empty when the item is absent
};

enum class PmiRecordRules { File, Cache };

// The data area of the records: blocks placed one after the other, each on an 8-byte boundary,
// counted from the start of the buffer. Without a buffer it only measures.
class RecordArea {
public:
  RecordArea(uint8_t* buffer, size_t offset) : buffer_(buffer), offset_(offset) {}
  // The block's place in the buffer; null while measuring and for an empty block.
  const void* Put(const void* data, size_t bytes);
  size_t End() const { return offset_; }

private:
  uint8_t* buffer_;
  size_t offset_;
};

void BuildParamIDInfo(ParamItemSource& items, PmiRecordRules rules, int32_t id, ParamIDInfo* record, RecordArea& area);
void BuildPmParamInfo(ParamItemSource& items, PmiRecordRules rules, int32_t id, PmParamInfo* record, RecordArea& area);

// One record to deliver: its internal id and where its items come from.
struct ParamRecordSource {
  int32_t id;
  ParamItemSource* items;
};

// Delivers the records two-pass: *size (bytes) in and out, TDFF_ERR_INSUFFICENT_BUFFER without a
// buffer or below the size needed. The records fill the start of the buffer in order, the data
// area follows the last record.
TdffResult DeliverParamIDInfo(std::span<const ParamRecordSource> sources, PmiRecordRules rules, void* buffer,
                              uint32_t* size);
TdffResult DeliverPmParamInfo(std::span<const ParamRecordSource> sources, PmiRecordRules rules, void* buffer,
                              uint32_t* size);
