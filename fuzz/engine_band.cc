// Band runs of the sample printer's started job on arbitrary band records: offsets, sizes, row
// counts, line numbers and missing rows, through the halftone and the conversion runs; and user
// colour blocks through the table builder. Each call must end without a fault.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BandJobBuilders.h"
#include "BandRuns.h"
#include "HostHalftone.h"
#include "testkit/EngineCallbacks.h"
#include "testkit/EngineSampleSet.h"

using namespace halftone;

namespace {

constexpr int32_t kSizeMax = 1024;

struct SampleJob {
  testkit::EngineResourceHost host;
  EngineCallbackSet callbacks{};
  EngineInstance* instance = nullptr;
  BandStages* stages = nullptr;

  SampleJob() {
    for (auto& [id, bytes] : testkit::SampleHalftoneResources()) host.Put(id, bytes);
    callbacks = host.Callbacks();
    EngineImageRecord image{4, 1, 4, 0, kSizeMax, VEX_CPR_IMAGE_NORMALIZE};
    EngineHalftoneRecord halftone{1, 0, 4, 0, 3, 720, 720, 2, 0, 1, 1};
    if (VEX_CreateInstanceEx(&instance, &image, &halftone, nullptr, &callbacks, kOutputHostHalftone, 1, nullptr) != 0)
      return;
    VEX_CPR_JOB_SETTING setting{1, 0, 2, 3, 0, 0, 12, 1, 1, 3, 0};
    if (VEX_StartJob(instance, &setting, kBandPathJobBuilders) == 0)
      stages = static_cast<BandStages*>(instance->bandStages);
  }
};

int32_t I16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SampleJob job;
  if (job.stages == nullptr || size < 10) return 0;
  const int32_t hSize = I16(data);
  const int32_t hOffset = I16(data + 2);
  const int32_t vSize = data[4] % 4;
  const int32_t vPosition = I16(data + 5);
  const uint8_t nullRows = data[7];
  const uint8_t what = data[8];
  const uint8_t* rest = data + 9;
  const size_t restSize = size - 9;

  // Input rows: 2 band rows of kSizeMax interleaved CMYK pixels, filled from the input.
  std::vector<uint8_t> pixels(2 * kSizeMax * 4);
  for (size_t i = 0; i < pixels.size() && restSize > 0; ++i) pixels[i] = rest[i % restSize];
  const uint8_t* rows[8];
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 4; ++c)
      rows[r * 4 + c] = (nullRows >> (r * 4 + c)) & 1 ? nullptr : pixels.data() + r * kSizeMax * 4 + c;
  if (what & 1) {
    std::vector<std::vector<uint8_t>> out(16, std::vector<uint8_t>(kSizeMax / 4 + 8));
    uint8_t* outRows[16];
    for (int32_t i = 0; i < 16; ++i) outRows[i] = out[i].data();
    int32_t flag = 0;
    RunHalftoneBand(job.stages, outRows, &flag, rows, nullptr, hSize, hOffset, vSize, vPosition);
  }
  if (what & 2) {
    std::vector<std::vector<uint8_t>> levels(8, std::vector<uint8_t>(job.stages->band->stride));
    void* buffers[8];
    for (int32_t i = 0; i < 8; ++i) buffers[i] = (what & 8) && i == 3 ? nullptr : levels[i].data();
    int32_t start = 0, length = 0;
    RunConvertBand(job.stages, buffers, &start, &length, rows, nullptr, hSize, hOffset, vSize, vPosition);
  }
  if (what & 4) {
    // A user colour block as the instance keeps it: its header, then as many values as it names.
    std::vector<uint8_t> block(4 + 256 * 32 * 2, 0);
    std::memcpy(block.data(), rest, std::min<size_t>(restSize, block.size()));
    EnginePool* pool = CreatePool(job.callbacks.alloc, job.callbacks.free, reinterpret_cast<void*>(job.callbacks.memsetFn));
    BuildUserColorTable(block.data(), what >> 4, job.instance->inkSet, pool);
    DestroyPool(pool);
  }
  return 0;
}
