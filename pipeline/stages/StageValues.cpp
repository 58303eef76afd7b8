#include "StageValues.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "DiagnosticLog.h"
#include "ParamStore.h"
#include "ParamTypes.h"
#include "TrovParamIds.h"
#include "ValueCallbacks.h"

namespace pipeline {

namespace {

template <typename T> int32_t Saturate(T v) {
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(v)) return 0;
  }
  if (v > static_cast<T>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v < static_cast<T>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

template <typename T> T Load(const uint8_t* cells, int32_t i) {
  T v;
  std::memcpy(&v, cells + static_cast<size_t>(i) * sizeof(T), sizeof(T));
  return v;
}

int32_t Cells(const ParamStore* store, int32_t id, void** data, int32_t* size, int32_t* type) {
  *data = nullptr;
  *size = 0;
  *type = 0;
  return GetValueFunc(store->Table(), id, data, size, type);
}

} // namespace

TrovResult ReadStageInts(const ParamStore* store, int32_t id, std::vector<int32_t>& values) {
  values.clear();
  if (store == nullptr || store->Table() == nullptr) return TROV_ERR_INTERNAL;
  void* data = nullptr;
  int32_t size = 0, type = 0;
  const int32_t count = Cells(store, id, &data, &size, &type);
  if (count <= 0 || data == nullptr) return TROV_OK;
  const auto* cells = static_cast<const uint8_t*>(data);
  const bool real = type == kParamDouble || type == kParamDoubleArray;
  // The query reports a BOOL as one byte, but it is stored in four.
  const int32_t width = ParamStoredWidth(type);
  values.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    int32_t& v = values[static_cast<size_t>(i)];
    switch (width) {
      case 1: v = Load<uint8_t>(cells, i); break;
      case 2: v = Load<int16_t>(cells, i); break;
      case 8: v = real ? Saturate(Load<double>(cells, i)) : Saturate(Load<int64_t>(cells, i)); break;
      case 4: v = Load<int32_t>(cells, i); break;
      default: values.clear(); return TROV_ERR_PARAM_NOT_SUPPORT;
    }
  }
  (void)size;
  return TROV_OK;
}

TrovResult ReadStageInt(const ParamStore* store, int32_t id, int32_t* value) {
  std::vector<int32_t> values;
  if (TrovResult result = ReadStageInts(store, id, values); result != TROV_OK) return result;
  if (values.empty()) return TROV_ERR_PARAM_NOT_SUPPORT;
  *value = values.front();
  return TROV_OK;
}

bool StageHasValue(const ParamStore* store, int32_t id) {
  if (store == nullptr || store->Table() == nullptr) return false;
  void* data = nullptr;
  int32_t size = 0, type = 0;
  return Cells(store, id, &data, &size, &type) > 0;
}

bool ImageDumpsWanted(const ParamStore* store, const DiagnosticLog* log) {
  return log != nullptr && log->View().dump_prefix[0] != '\0' && StageHasValue(store, paramid::kImageDumpFolder);
}

std::optional<std::string> ReadStageString(const ParamStore* store, int32_t id) {
  if (store == nullptr || store->Table() == nullptr) return std::nullopt;
  void* data = nullptr;
  int32_t size = 0, type = 0;
  const int32_t count = Cells(store, id, &data, &size, &type);
  if (count <= 0 || data == nullptr || ParamStoredWidth(type) != 1) return std::nullopt;
  const auto* text = static_cast<const char*>(data);
  const size_t length = strnlen(text, static_cast<size_t>(count));
  if (length == 0) return std::nullopt;
  return std::string(text, length);
}

} // namespace pipeline
