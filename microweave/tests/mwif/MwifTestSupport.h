#pragma once
// What the interface tests share: a parameter store behind the value callback, the sample
// weave resource in a TDFF file, a byte sink for RasterOutFunc and a filled MWIF_INIT_PARAM.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "DiagLog.h"
#include "MwifInterface.h"
#include "ParamTypes.h"
#include "testkit/SampleWeaveResource.h"
#include "testkit/TdffBuilder.h"
#include "testkit/TempDir.h"

extern "C" {
uint32_t MWIF_Initialize(void** handle, MWIF_INIT_PARAM* initParam);
uint32_t MWIF_DoMicroWeave(void* handle, MWIF_DO_PARAM* doParam);
uint32_t MWIF_MoveDown(void* handle, int32_t lines, int32_t position);
uint32_t MWIF_Terminate(void* handle);
uint32_t MWIF_Flush(void* handle);
}

namespace mwiftest {

// Values by id, each with its type code and cells; GetValue hands out pointers into them.
class TestStore {
public:
  void Int(int32_t id, int32_t value) { Set(id, kParamSint32, 4, &value, 1); }
  void Ints(int32_t id, std::vector<int32_t> values) { Set(id, kParamSint32Array, 4, values.data(), int32_t(values.size())); }
  void Text(int32_t id, const std::string& text) { Set(id, kParamString, 1, text.c_str(), int32_t(text.size() + 1)); }
  void ByteValue(int32_t id, uint8_t value) { Set(id, kParamUint8Array, 1, &value, 1); }
  void Remove(int32_t id) { values_.erase(id); }
  bool Has(int32_t id) const { return values_.count(id) != 0; }
  int32_t Cell(int32_t id, int32_t index = 0) const {
    const Value& v = values_.at(id);
    int32_t out = 0;
    std::memcpy(&out, v.bytes.data() + size_t(index) * 4, 4);
    return out;
  }
  // The result ids, as declared cells of {value, flag} (2318-2320 single).
  void DeclareResults() {
    for (int32_t id : {2318, 2319, 2320}) Ints(id, {0});
    for (int32_t id : {2339, 2329, 2330, 2331, 2332, 2333, 2334, 2335, 2336, 2327, 2324, 2325}) Ints(id, {0, 0});
  }

  static int32_t Get(void* context, int32_t id, void** data, int32_t* size, int32_t* type) {
    if (context == nullptr || data == nullptr || size == nullptr || type == nullptr) return 0;
    auto& self = *static_cast<TestStore*>(context);
    auto it = self.values_.find(id);
    if (it == self.values_.end()) {
      *data = nullptr;
      *size = *type = 0;
      return 0;
    }
    *data = it->second.bytes.data();
    *size = it->second.size;
    *type = it->second.type;
    return it->second.count;
  }

private:
  struct Value {
    int32_t type, size, count;
    std::vector<uint8_t> bytes;
  };
  void Set(int32_t id, int32_t type, int32_t size, const void* data, int32_t count) {
    Value v{type, size, count, std::vector<uint8_t>(size_t(size) * count)};
    if (!v.bytes.empty()) std::memcpy(v.bytes.data(), data, v.bytes.size());
    values_[id] = std::move(v);
  }
  std::map<int32_t, Value> values_;
};

// A TDFF file with weave resources under {0x40000016, key}.
inline std::string WriteWeaveFile(const testkit::TempDir& dir, const std::string& name,
                                  const std::map<int32_t, std::vector<uint8_t>>& items) {
  testkit::TdffBuilder builder;
  for (const auto& [key, blob] : items) builder.Bytes({0x40000016, key}, blob);
  const std::string path = dir.File(name);
  builder.Save(path);
  return path;
}

struct ByteSink {
  std::vector<uint8_t> bytes;
  size_t chunks = 0;
  size_t refuseChunk = SIZE_MAX;
  static int32_t Out(void* param, const uint8_t* data, int32_t length) {
    auto& sink = *static_cast<ByteSink*>(param);
    if (sink.chunks++ == sink.refuseChunk) return 0;
    sink.bytes.insert(sink.bytes.end(), data, data + length);
    return 1;
  }
};

// The sample printer's page: CMYK, 720 dpi both ways, 2 bits a dot.
struct PageSetup {
  static constexpr int32_t kWidthBytes = 16;
  static constexpr int32_t kDotsPerByte = 4;
  std::vector<int32_t> hrInks = {1, 2, 3, 0};
  std::vector<uint8_t> htInks = {1, 2, 3, 0};
  BASE_INFO base{};
  IMAGE_INFO image{};
  DiagLog log{};
  ByteSink sink;
  char errText[2048] = {};
  MWIF_INIT_PARAM init{};

  PageSetup(TestStore& store, int32_t lines) {
    base.paper_size_x = kWidthBytes * kDotsPerByte;
    base.paper_size_y = lines;
    image.image_res_x = image.image_res_y = 720;
    image.image_size_x = kWidthBytes * kDotsPerByte;
    image.image_size_y = lines;
    init.m_getValueParam = &store;
    init.m_getValueFunc = TestStore::Get;
    init.inkNum = 4;
    init.hr_inkCode = hrInks.data();
    init.ht_inkCode = htInks.data();
    init.rasterOut = ByteSink::Out;
    init.rasterOutParam = &sink;
    init.ht_image_info_num = 1;
    init.p_base_info = &base;
    init.p_image_info = &image;
    init.errText = errText;
    init.errTextSize = sizeof errText;
    init.log = &log;
  }
};

// The single-engine values of the sample printer, the resource file at `weavePath`.
inline void SampleStore(TestStore& store, const std::string& weavePath) {
  store.Int(314, 1);
  store.Text(266, weavePath);
  for (int32_t id : {770, 771, 512, 513}) store.Int(id, 720);
  store.Int(515, 0);
  store.Int(528, 0);
  store.Int(1568, 2);
  store.Int(774, 0);
  store.ByteValue(2305, 7);
  store.DeclareResults();
}

} // namespace mwiftest
