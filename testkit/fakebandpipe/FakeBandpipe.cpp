// A fake bandpipe64: records every call and deep copies of the records, answers from its
// settings file, and sends printer bytes to the spool function at the end of the page.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TrovApi.h"
#include "testkit/FakeBandpipeLog.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kSpoolRefused = 0x0D000000;
constexpr uint32_t kBadHandle = 0x0A000000;
constexpr uint32_t kNullArgument = 0x04000000;
constexpr uint32_t kBufferSize = 0x02000000;
constexpr uint32_t kIdfArgument = 0x7F000000;

struct Instance {
  std::map<std::string, std::string> settings;
  TROV_SPOOL_FUNC spool = nullptr;
  void* userData = nullptr;
  std::vector<IMAGE_INFO> images; // the current page's, for the IDF conversion
  std::vector<TROV_CONVERT_INFO> conversions;
  bool second = false; // made by TROV_CreateInstance2: "fail2." settings apply
};

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

fakebp::Log& TheLog() {
  static fakebp::Log log;
  return log;
}

std::map<std::string, std::string> ReadSettings(const char* path) {
  std::map<std::string, std::string> settings;
  if (path == nullptr) return settings;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (eq != std::string::npos) settings[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return settings;
}

std::string Setting(const Instance* instance, const std::string& key) {
  if (instance == nullptr) return "";
  const auto it = instance->settings.find(key);
  return it == instance->settings.end() ? "" : it->second;
}

// Logs the call and gives the result the settings name for it (0 when none).
uint32_t Record(const char* name, const Instance* instance, std::vector<int64_t> args = {}) {
  std::lock_guard<std::mutex> guard(Lock());
  TheLog().calls.push_back({name, std::move(args), instance});
  const std::string logPath = Setting(instance, "log");
  if (!logPath.empty()) {
    if (std::FILE* f = std::fopen(logPath.c_str(), "a")) {
      std::fprintf(f, "%s\n", name);
      std::fclose(f);
    }
  }
  const bool second = instance != nullptr && instance->second;
  const std::string result = Setting(instance, std::string(second ? "fail2." : "fail.") + name);
  return result.empty() ? 0 : static_cast<uint32_t>(std::strtoul(result.c_str(), nullptr, 0));
}

// A setting's comma-separated integers.
std::vector<int32_t> Values(const Instance* instance, const std::string& key) {
  std::vector<int32_t> values;
  const std::string text = Setting(instance, key);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    values.push_back(static_cast<int32_t>(std::strtol(text.substr(at, end - at).c_str(), nullptr, 0)));
    at = end + 1;
  }
  return values;
}

std::vector<int32_t> Copy(const int32_t* values, int32_t count) {
  if (values == nullptr || count <= 0) return {};
  return std::vector<int32_t>(values, values + count);
}

uint32_t Spool(Instance* instance) {
  const int64_t total = std::strtoll(Setting(instance, "spool_bytes").c_str(), nullptr, 0);
  if (total <= 0 || instance->spool == nullptr) return 0;
  int64_t block = std::strtoll(Setting(instance, "spool_block").c_str(), nullptr, 0);
  if (block <= 0) block = 4096;
  uint32_t result = 0;
  const auto deliver = [&] {
    std::vector<uint8_t> bytes(static_cast<size_t>(block));
    for (int64_t sent = 0; sent < total; sent += block) {
      const int64_t size = std::min(block, total - sent);
      for (int64_t i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(sent + i);
      const int32_t taken = instance->spool(instance->userData, bytes.data(), static_cast<uint32_t>(size));
      std::lock_guard<std::mutex> guard(Lock());
      if (taken == 0) {
        ++TheLog().refusedBlocks;
        result = kSpoolRefused;
        return;
      }
      TheLog().spooledBytes += static_cast<uint64_t>(size);
    }
  };
  if (Setting(instance, "spool_thread") == "1") {
    std::thread sender(deliver);
    sender.join();
  } else {
    deliver();
  }
  return result;
}

} // namespace

FAKE_EXPORT const fakebp::Log* FakeBandpipeLog() { return &TheLog(); }

FAKE_EXPORT void FakeBandpipeReset() {
  std::lock_guard<std::mutex> guard(Lock());
  TheLog() = fakebp::Log{};
}

FAKE_EXPORT uint32_t TROV_CreateInstance(TROV_HANDLE* p_handle, const char* p_ini_filepath,
                                         TROV_ANY_SPOOL_FUNC spool_func, void* user_data) {
  auto* instance = new Instance;
  instance->settings = ReadSettings(p_ini_filepath);
  instance->spool = reinterpret_cast<TROV_SPOOL_FUNC>(spool_func);
  instance->userData = user_data;
  const uint32_t result = Record("TROV_CreateInstance", instance);
  if (result != 0 || p_handle == nullptr) {
    delete instance;
    return result != 0 ? result : kBadHandle;
  }
  *p_handle = instance;
  return 0;
}

FAKE_EXPORT uint32_t TROV_CreateInstance2(TROV_HANDLE* p_handle, const char* p_ini_filepath, int32_t spool_func_type,
                                          TROV_ANY_SPOOL_FUNC spool_func, void* user_data) {
  const uint32_t result = TROV_CreateInstance(p_handle, p_ini_filepath, spool_func, user_data);
  if (result != 0) {
    Record("TROV_CreateInstance2", nullptr, {spool_func_type});
    return result;
  }
  auto* instance = static_cast<Instance*>(*p_handle);
  instance->second = true;
  const uint32_t refused = Record("TROV_CreateInstance2", instance, {spool_func_type});
  if (refused != 0) {
    delete instance;
    *p_handle = nullptr;
  }
  return refused;
}

FAKE_EXPORT uint32_t TROV_DeleteInstance(TROV_HANDLE handle) {
  auto* instance = static_cast<Instance*>(handle);
  const uint32_t result = Record("TROV_DeleteInstance", instance);
  delete instance; // a second delete of one handle is a fault ASan reports
  return result;
}

FAKE_EXPORT uint32_t TROV_StartJob(TROV_HANDLE handle) { return Record("TROV_StartJob", static_cast<Instance*>(handle)); }
FAKE_EXPORT uint32_t TROV_EndJob(TROV_HANDLE handle) { return Record("TROV_EndJob", static_cast<Instance*>(handle)); }

FAKE_EXPORT uint32_t TROV_StartPage(TROV_HANDLE handle, BASE_INFO* p_base_info, int32_t image_info_num,
                                    IMAGE_INFO* p_image_info, int32_t conv_info_num, TROV_CONVERT_INFO* p_conv_info) {
  fakebp::PageCopy page;
  if (p_base_info != nullptr) {
    page.base = *p_base_info;
    for (int32_t g = 0; g < p_base_info->out_group_info_num && p_base_info->p_out_group_info != nullptr; ++g) {
      const OUTGROUP& group = p_base_info->p_out_group_info[g];
      page.groups.push_back({Copy(group.p_out_ink_code, group.out_ink_num), Copy(group.p_use_conv_index, group.use_conv_num)});
    }
  }
  for (int32_t i = 0; i < image_info_num && p_image_info != nullptr; ++i) {
    page.images.push_back({p_image_info[i], Copy(p_image_info[i].p_data_ch_code, p_image_info[i].data_ch_num)});
  }
  for (int32_t i = 0; i < conv_info_num && p_conv_info != nullptr; ++i) {
    const TROV_CONVERT_INFO& c = p_conv_info[i];
    fakebp::ConversionCopy copy{c, Copy(c.p_out_ink_code, c.out_ink_num), {}};
    for (int32_t k = 0; k < c.custom_param_num && c.p_custom_param != nullptr; ++k) {
      const TROV_CUSTOM_PARAM& p = c.p_custom_param[k];
      copy.params.push_back({p.param_id, Copy(static_cast<const int32_t*>(p.the_value), p.num)});
    }
    page.conversions.push_back(std::move(copy));
  }
  if (auto* instance = static_cast<Instance*>(handle)) {
    instance->images.clear();
    instance->conversions.clear();
    for (const fakebp::ImageCopy& image : page.images) instance->images.push_back(image.info);
    for (const fakebp::ConversionCopy& c : page.conversions) instance->conversions.push_back(c.info);
  }
  {
    std::lock_guard<std::mutex> guard(Lock());
    TheLog().pages.push_back(std::move(page));
  }
  return Record("TROV_StartPage", static_cast<Instance*>(handle), {image_info_num, conv_info_num});
}

FAKE_EXPORT uint32_t TROV_EndPage(TROV_HANDLE handle, int32_t terminate) {
  auto* instance = static_cast<Instance*>(handle);
  const uint32_t result = Record("TROV_EndPage", instance, {terminate});
  if (result != 0) return result;
  return Spool(instance);
}

FAKE_EXPORT uint32_t TROV_BandOut(TROV_HANDLE handle, int32_t area_info_num, AreaInfo* p_area_info,
                                  int32_t bandbmp_info_num, BandBmpInfo* p_bandbmp_info) {
  fakebp::BandCopy band;
  if (p_area_info != nullptr && area_info_num > 0) band.areas.assign(p_area_info, p_area_info + area_info_num);
  if (p_bandbmp_info != nullptr && bandbmp_info_num > 0) {
    band.bitmaps.assign(p_bandbmp_info, p_bandbmp_info + bandbmp_info_num);
  }
  if (Setting(static_cast<Instance*>(handle), "copy_band_bytes") == "1") {
    for (const BandBmpInfo& bmp : band.bitmaps) {
      const int32_t area = bmp.area_info_index;
      std::vector<uint8_t> bytes;
      if (area >= 0 && area < area_info_num && bmp.p_bits != nullptr && bmp.bytes_for_next_line > 0) {
        const TROV_RECT& r = band.areas[static_cast<size_t>(area)].band_rect;
        const int64_t rows = std::max<int64_t>(0, int64_t{r.bottom} - r.top);
        bytes.assign(bmp.p_bits, bmp.p_bits + rows * bmp.bytes_for_next_line);
      }
      band.bytes.push_back(std::move(bytes));
    }
  }
  {
    std::lock_guard<std::mutex> guard(Lock());
    TheLog().bands.push_back(std::move(band));
  }
  return Record("TROV_BandOut", static_cast<Instance*>(handle), {area_info_num, bandbmp_info_num});
}

FAKE_EXPORT uint32_t TROV_BandOut2(TROV_HANDLE handle, int32_t area_info_num, AreaInfo*, int32_t bandbmp_info_num,
                                   BandBmpInfo2*, int32_t last_band) {
  return Record("TROV_BandOut2", static_cast<Instance*>(handle), {area_info_num, bandbmp_info_num, last_band});
}

FAKE_EXPORT uint32_t TROV_GetValue(TROV_HANDLE handle, int32_t param_id, void* p_value, int32_t* p_value_num) {
  auto* instance = static_cast<Instance*>(handle);
  const uint32_t result = Record("TROV_GetValue", instance, {param_id});
  const std::string key = "value." + std::to_string(param_id);
  if (result != 0 || Setting(instance, key).empty()) return result;
  const std::vector<int32_t> values = Values(instance, key);
  if (p_value_num == nullptr) return kNullArgument;
  const auto count = static_cast<int32_t>(values.size());
  if (p_value == nullptr || *p_value_num < count) {
    *p_value_num = count;
    return kBufferSize;
  }
  std::copy(values.begin(), values.end(), static_cast<int32_t*>(p_value));
  *p_value_num = count;
  return 0;
}

FAKE_EXPORT uint32_t TROV_SetValue(TROV_HANDLE handle, int32_t param_id, const void* p_value, int32_t value_num) {
  std::vector<int64_t> args{param_id};
  for (int32_t i = 0; i < value_num && p_value != nullptr; ++i) args.push_back(static_cast<const int32_t*>(p_value)[i]);
  return Record("TROV_SetValue", static_cast<Instance*>(handle), std::move(args));
}

FAKE_EXPORT uint32_t TROV_EnumPmIndex(TROV_HANDLE handle, int32_t*, int32_t*) {
  return Record("TROV_EnumPmIndex", static_cast<Instance*>(handle));
}

FAKE_EXPORT uint32_t TROV_EnumPmInfoID(TROV_HANDLE handle, int32_t*, int32_t*) {
  return Record("TROV_EnumPmInfoID", static_cast<Instance*>(handle));
}

FAKE_EXPORT uint32_t TROV_GetPmInfoValue(TROV_HANDLE handle, int32_t pmindex, int32_t param_id, int32_t*, int32_t*) {
  return Record("TROV_GetPmInfoValue", static_cast<Instance*>(handle), {pmindex, param_id});
}

FAKE_EXPORT uint32_t TROV_PrvGetValue(TROV_HANDLE handle, int32_t param_id, void*, int32_t*) {
  return Record("TROV_PrvGetValue", static_cast<Instance*>(handle), {param_id});
}

FAKE_EXPORT uint32_t TROV_PrvSetValue(TROV_HANDLE handle, int32_t param_id, const void* p_value, int32_t value_num) {
  std::vector<int64_t> args{param_id};
  for (int32_t i = 0; i < value_num && p_value != nullptr; ++i) args.push_back(static_cast<const int32_t*>(p_value)[i]);
  return Record("TROV_PrvSetValue", static_cast<Instance*>(handle), std::move(args));
}

FAKE_EXPORT uint32_t TROV_PrvGetIDFData1(TROV_HANDLE handle, BandBmpInfo* p_OutBmp, BandBmpInfo* p_InBmp) {
  auto* instance = static_cast<Instance*>(handle);
  if (instance == nullptr || p_OutBmp == nullptr || p_InBmp == nullptr) return kIdfArgument;
  const uint32_t result = Record("TROV_PrvGetIDFData1", instance,
                                 {p_OutBmp->bytes_for_next_line, p_OutBmp->area_info_index, p_InBmp->bytes_for_next_line,
                                  p_InBmp->area_info_index});
  if (result != 0) return result;
  int32_t source = -1;
  for (size_t i = 0; i < instance->images.size(); ++i) {
    const int32_t type = instance->images[i].data_type;
    if (type == 1 || type == 2 || type == -1 || type == -2) source = static_cast<int32_t>(i);
  }
  if (source < 0 || instance->images[static_cast<size_t>(source)].bytes_for_next_pixel <= 0) return kIdfArgument;
  const int32_t s = instance->images[static_cast<size_t>(source)].bytes_for_next_pixel;
  int32_t d = static_cast<int32_t>(Values(instance, "value.206").size());
  for (const TROV_CONVERT_INFO& c : instance->conversions) {
    if (c.image_index == source) d = c.out_ink_num;
  }
  // Output ink k takes input channel k % s; with as many inks as channels a line is a plain copy.
  // Chart bands are tens of millions of pixels, so the channel of each ink is found once.
  const uint8_t* in = p_InBmp->p_bits;
  uint8_t* out = p_OutBmp->p_bits;
  const int64_t pixels = p_InBmp->bytes_for_next_line / s;
  if (d == s) {
    if (pixels > 0) std::memmove(out, in, static_cast<size_t>(pixels) * static_cast<size_t>(s));
    return 0;
  }
  std::vector<int32_t> channel(static_cast<size_t>(std::max(d, 0)));
  int32_t* const of = channel.data();
  for (int32_t k = 0; k < d; ++k) of[k] = k % s;
  for (int64_t pixel = 0; pixel < pixels; ++pixel, in += s, out += d) {
    for (int32_t k = 0; k < d; ++k) out[k] = in[of[k]];
  }
  return 0;
}

FAKE_EXPORT uint32_t TROV_PrvGetIDFData2(TROV_HANDLE handle, int32_t* dg_lut0, int32_t* dg_lut255, int32_t* dg_sml0,
                                         int32_t* dg_sml255) {
  auto* instance = static_cast<Instance*>(handle);
  if (instance == nullptr || dg_lut0 == nullptr || dg_lut255 == nullptr || dg_sml0 == nullptr || dg_sml255 == nullptr) {
    return kIdfArgument;
  }
  const uint32_t result = Record("TROV_PrvGetIDFData2", instance);
  if (result != 0) return result;
  const std::vector<int32_t> small0 = Values(instance, "idf2.sml0");
  const std::vector<int32_t> small255 = Values(instance, "idf2.sml255");
  const size_t n = Values(instance, "value.315").size();
  for (size_t i = 0; i < n; ++i) {
    dg_sml0[i] = i < small0.size() ? small0[i] : 0;
    dg_sml255[i] = i < small255.size() ? small255[i] : 0;
  }
  *dg_lut0 = static_cast<int32_t>(std::strtol(Setting(instance, "idf2.lut0").c_str(), nullptr, 0));
  *dg_lut255 = static_cast<int32_t>(std::strtol(Setting(instance, "idf2.lut255").c_str(), nullptr, 0));
  return 0;
}
