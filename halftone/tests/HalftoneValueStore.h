#pragma once
// The pipeline's parameter table as the value store of the halftone interface tests, reached
// through the real value callbacks.
#include <cstdint>
#include <vector>

#include "InitRecord.h"
#include "ParamEntry.h"
#include "ParamTable.h"
#include "ParamTypes.h"
#include "ValueCallbacks.h"

namespace halftonetest {

class ValueStore {
public:
  // Value 1627 is declared as the print-mode resource declares it: bytes the module stores.
  ValueStore() {
    table_.SetupParamIDTable();
    Declare(1627, kParamUint8Array);
  }

  void Declare(int32_t id, int32_t type) {
    pipeline::ParamEntry* entry = table_.FindEntry(id);
    if (entry->internal_id != 0) return;
    entry->Declare(type, kParamReadWrite, id, -1, "V");
    entry->allow_empty = 1;
  }
  void Set(int32_t id, int32_t type, const void* data, int32_t count) {
    Declare(id, type);
    table_.SetTypedValue(id, data, count, false);
  }
  void Ints(int32_t id, const std::vector<int32_t>& values) {
    Set(id, kParamSint32Array, values.data(), static_cast<int32_t>(values.size()));
  }
  void Int(int32_t id, int32_t value) { Set(id, kParamSint32, &value, 1); }
  void Bytes(int32_t id, const std::vector<uint8_t>& values) {
    Set(id, kParamUint8Array, values.data(), static_cast<int32_t>(values.size()));
  }
  void Text(int32_t id, const std::string& text) {
    Set(id, kParamString, text.c_str(), static_cast<int32_t>(text.size() + 1));
  }
  void Clear(int32_t id) { table_.SetTypedValue(id, nullptr, 0, false); }
  int32_t Count(int32_t id) const {
    void* data = nullptr;
    int32_t size = 0, type = 0;
    return pipeline::GetValueFunc(const_cast<pipeline::ParamTable*>(&table_), id, &data, &size, &type);
  }
  const void* Data(int32_t id) const {
    void* data = nullptr;
    int32_t size = 0, type = 0;
    pipeline::GetValueFunc(const_cast<pipeline::ParamTable*>(&table_), id, &data, &size, &type);
    return data;
  }

  // A record over this store for a conversion of an image of the given data type.
  halftone::InitRecord Record(int32_t dataType = 2) {
    image_.data_type = dataType;
    image_.image_size_x = 16;
    image_.image_res_x = 360;
    conversion_.image_index = 0;
    halftone::InitRecord r;
    r.valueContext = &table_;
    r.getValue = pipeline::GetValueFunc;
    r.storeContext = &table_;
    r.setValue = pipeline::SetValueFunc;
    r.image = &image_;
    r.conversion = &conversion_;
    return r;
  }
  TROV_CONVERT_INFO& Conversion() { return conversion_; }
  pipeline::ParamTable& Table() { return table_; }

private:
  pipeline::ParamTable table_;
  IMAGE_INFO image_{};
  TROV_CONVERT_INFO conversion_{};
};

} // namespace halftonetest
