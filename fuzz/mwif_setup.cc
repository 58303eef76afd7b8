// passweave64's five exports on fuzzed store values, page records, ink counts and bands over the
// sample weave resource file: every call ends with a code, never a fault, and the printer bytes
// always read back as whole commands (a malformed stream aborts).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "DiagLog.h"
#include "MwifInterface.h"
#include "MwifSetupInput.h"
#include "ParamTypes.h"
#include "testkit/RasterStreamDecoder.h"
#include "testkit/SampleWeaveResource.h"
#include "testkit/TdffBuilder.h"

extern "C" {
uint32_t MWIF_Initialize(void** handle, MWIF_INIT_PARAM* initParam);
uint32_t MWIF_DoMicroWeave(void* handle, MWIF_DO_PARAM* doParam);
uint32_t MWIF_MoveDown(void* handle, int32_t lines, int32_t position);
uint32_t MWIF_Terminate(void* handle);
uint32_t MWIF_Flush(void* handle);
}

namespace {

std::string gWeaveFolder, gWeavePath;

// The fixed resource's folder goes with the process, so that runs leave no folders behind.
void RemoveWeaveFolder() {
  std::remove(gWeavePath.c_str());
  rmdir(gWeaveFolder.c_str());
}

struct Store {
  std::map<int32_t, std::vector<int32_t>> ints;
  std::string path;
  static int32_t Get(void* context, int32_t id, void** data, int32_t* size, int32_t* type) {
    if (context == nullptr || data == nullptr || size == nullptr || type == nullptr) return 0;
    auto& s = *static_cast<Store*>(context);
    if (id == 266) {
      *data = s.path.data();
      *size = 1;
      *type = kParamString;
      return static_cast<int32_t>(s.path.size() + 1);
    }
    auto it = s.ints.find(id);
    if (it == s.ints.end()) {
      *data = nullptr;
      *size = *type = 0;
      return 0;
    }
    *data = it->second.data();
    *size = 4;
    *type = kParamSint32Array;
    return static_cast<int32_t>(it->second.size());
  }
};

int32_t Collect(void* param, const uint8_t* bytes, int32_t length) {
  auto& out = *static_cast<std::vector<uint8_t>*>(param);
  out.insert(out.end(), bytes, bytes + length);
  return 1;
}

int16_t Word(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// Printed pages up to this size (a 2 m wide line at 720 dpi is some 1400 bytes of 2-bit dots).
constexpr int64_t kMaxPrintedLineBytes = 128;
constexpr int64_t kMaxPrintedLines = 256;

// Sizes stay small enough that a page's buffers fit the fuzzer's memory.
int32_t Bounded(int16_t v, int32_t limit) { return v % limit; }

} // namespace

// Many inks over a wide line still ask the engine for rings of gigabytes: real, but past this
// harness's memory. Such an allocation fails instead, which exercises the engine's memory codes.
// No page within the harness's bounds asks for a megabyte; the limit keeps what a page past them
// may zero before another of its allocations fails small (libFuzzer's own set-up takes 20 MB at
// once: a lower limit stops it).
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=32"; }
constexpr int64_t kAllocationLimitBytes = int64_t{32} << 20; // max_allocation_size_mb above
// The most lines a job's line ring holds over all its channels: the fixed resource's ring of four
// heights of its 32-nozzle head for each of its four inks (a per-head job's first instance builds
// a smaller one from the engine's defaults).
constexpr int64_t kMostRingLines = 4 * 128;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/mwif_fuzz_XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  gWeaveFolder = folder;
  gWeavePath = gWeaveFolder + "/weave.bin";
  std::atexit(RemoveWeaveFolder);
  // Every job of every input reads this file: its blocks are stored plainly, so that no input
  // pays for unpacking the same block again (the block codec has a harness of its own).
  testkit::SampleWeaveOptions options;
  options.packPatternBlock = false;
  // A head of 32 nozzles a row in place of 180 reaches the same weave paths with fewer lines a
  // pass, so every input costs less.
  options.nozzles = 32;
  testkit::TdffBuilder builder;
  builder.Bytes({0x40000016, 256}, testkit::SampleWeaveResource(options));
  builder.Save(gWeavePath);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mwiffuzz;
  if (size < kValueBytes + kRecordBytes) return 0;
  Store store;
  store.path = gWeavePath;
  for (size_t i = 0; i < sizeof kValueIds / sizeof kValueIds[0]; ++i) {
    const uint8_t* v = data + 3 * i;
    if (v[0] & 1) store.ints[kValueIds[i]] = {Bounded(Word(v + 1), 20000), 1};
  }
  for (int32_t id : {2319, 2320, 2329, 2330, 2331, 2332, 2333, 2334, 2335, 2336, 2327, 2324, 2325}) {
    store.ints.emplace(id, std::vector<int32_t>{0, 0});
  }
  const uint8_t* r = data + kValueBytes;
  IMAGE_INFO image{};
  image.image_res_x = Bounded(Word(r), 3000);
  image.image_res_y = Bounded(Word(r + 2), 3000);
  image.image_size_x = Bounded(Word(r + 4), 2048);
  image.image_size_y = Bounded(Word(r + 6), 2048);
  // A page wider or longer than a real one weaves thousands of passes and needs rings of
  // gigabytes: real, but it only repeats what smaller pages reach, at the cost of the rate. The
  // page is measured as the module measures it: value 1568 as 16 unsigned bits a dot, and in
  // per-head mode the rows of the top margin above the image. A line so wide that a line ring of
  // the job would pass the harness's allocation limit stays: that ring cannot be had, so the page
  // ends at its job start and reaches the engine's memory codes.
  const auto value = [&](int32_t id) -> int64_t {
    auto it = store.ints.find(id);
    return it == store.ints.end() ? 0 : it->second[0];
  };
  const auto printed = [&](int32_t id, int32_t res, int64_t extent) {
    return res <= 0 ? 0 : value(id) * extent / res;
  };
  const int64_t bitsPerDot = static_cast<uint16_t>(value(1568));
  int64_t rows = image.image_size_y;
  if (value(314) != 1 && value(513) > 0) rows += value(515) * image.image_res_y / value(513);
  const int64_t lineBits = printed(770, image.image_res_x, image.image_size_x) * bitsPerDot;
  if ((lineBits > 8 * kMaxPrintedLineBytes && lineBits / 8 * kMostRingLines <= kAllocationLimitBytes) ||
      printed(771, image.image_res_y, rows) > kMaxPrintedLines)
    return 0;
  BASE_INFO base{};
  base.paper_size_x = Word(r + 8);
  base.paper_size_y = Word(r + 10);
  const int32_t inkNum = static_cast<int8_t>(r[13]) % 64;
  std::vector<int32_t> hr(64, 1);
  std::vector<uint8_t> ht = {1, 2, 3, 0};
  ht.resize(64, 0);
  DiagLog log{};
  std::vector<uint8_t> out;
  char errText[2048];
  MWIF_INIT_PARAM init{};
  init.m_getValueParam = &store;
  init.m_getValueFunc = Store::Get;
  init.leftMargin = static_cast<int8_t>(r[12]);
  init.inkNum = inkNum;
  init.hr_inkCode = hr.data();
  init.ht_inkCode = ht.data();
  init.rasterOut = Collect;
  init.rasterOutParam = &out;
  init.m_repeatModeFlg = r[15];
  init.ht_image_info_num = 1;
  init.p_base_info = &base;
  init.p_image_info = &image;
  init.instanceNo = r[14];
  init.errText = errText;
  init.errTextSize = sizeof errText;
  init.log = &log;
  void* handle = nullptr;
  if (MWIF_Initialize(&handle, &init) == 0) {
    const int32_t bandLines = 1 + r[16] % 64;
    const int32_t bandInks = r[17] % 8;
    const uint8_t* band = data + kValueBytes + kRecordBytes;
    const size_t bandBytes = size - kValueBytes - kRecordBytes;
    const int32_t lineBytes = 1 + (r[17] >> 3) * 4;
    std::vector<uint8_t> planes(size_t(bandLines) * bandInks * lineBytes);
    for (size_t i = 0; i < planes.size() && bandBytes > 0; ++i) planes[i] = band[i % bandBytes];
    for (int32_t first = 0; first < 4 * bandLines; first += bandLines) {
      MWIF_DO_PARAM d{bandInks, bandLines * lineBytes, planes.data(), bandInks * lineBytes, bandLines, first, 0};
      if (planes.empty() || MWIF_DoMicroWeave(handle, &d) != 0) break;
    }
    if (r[16] & 0x80) MWIF_Flush(handle);
    MWIF_DO_PARAM end{bandInks, 0, nullptr, 0, 0, 0, 1};
    MWIF_DoMicroWeave(handle, &end);
    // A second page with the same records keeps or rebuilds the job (when the input asks: the
    // rebuild reads the resource again).
    const bool live = (r[16] & 0x40) == 0 || MWIF_Initialize(&handle, &init) == 0;
    if (live) MWIF_Terminate(handle);
  }
  if (!testkit::RasterStreamDecoder().Decode(out).Ok()) std::abort();
  return 0;
}
