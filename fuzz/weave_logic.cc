// The weave engine on arbitrary resources and bands: a job in job mode 1 with every real module
// runs every call to its end with a code, never a fault or a hang, and the printer bytes it sends
// always read back as whole commands (a malformed stream aborts). The first 8 bytes choose the
// page: lines, inks, band height, head tilt, line width and which lines are blank; the rest is
// the weave resource.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "WeaveEngine.h"
#include "testkit/RasterStreamDecoder.h"

namespace {

// The job's allocator refuses what a real one under pressure would: the engine then answers with
// its allocation code instead of the fuzzer counting a resource's huge ring as out of memory.
void* Malloc(size_t size) { return size > (size_t{64} << 20) ? nullptr : std::malloc(size); }
void Free(void* p) { std::free(p); }
void* Memcpy(void* to, const void* from, size_t n) { return std::memcpy(to, from, n); }
void* Memset(void* to, int v, size_t n) { return std::memset(to, v, n); }
int32_t Send(void* reference, int32_t kind, void* data) {
  if (kind != weave::kValueCommandBytes) return 1;
  const auto& chunk = *static_cast<const weave::CommandChunk*>(data);
  auto& stream = *static_cast<std::vector<uint8_t>*>(reference);
  stream.insert(stream.end(), chunk.data, chunk.data + chunk.size);
  return 1;
}
int32_t Request(void*, int32_t, void*) { return 1; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  const int32_t lines = 1 + ((data[0] | (data[1] << 8)) % 1500);
  const uint16_t inks = static_cast<uint16_t>(1 + data[2] % 4);
  const int32_t bandLines = 1 + data[3] % 96;
  const int32_t tilt = static_cast<int8_t>(data[4]);
  const uint8_t blankEvery = data[5];
  const int32_t width = 1 + (data[6] | (data[7] << 8)) % 64;
  const uint8_t* blob = data + 8;
  const auto blobSize = static_cast<uint32_t>(size - 8);

  std::vector<uint8_t> stream;
  const weave::CommonFunctions memory{Malloc, Free, Memcpy, Memset};
  const weave::CallbackFunctions callbacks{&stream, Send, nullptr, Request};
  weave::OptionRecord none{0, nullptr};
  weave::CreateJobParam param{2, 5, 0, 0, 0, {0, nullptr, blob, blobSize}};
  weave::WeaveJob* job = nullptr;
  weave::CreateJobIn create{&job, &param, &none, &memory, &callbacks};
  if (weave::WeaveJobApi(weave::kCallCreateJob, nullptr, &create) != 0 || job == nullptr) return 0;

  int32_t tiltValue = tilt;
  weave::Exparam tiltParam{weave::kValueHeadTilt, &tiltValue, 0};
  weave::OptionRecord withTilt{1, &tiltParam};
  weave::StartJobParam start{width, lines};
  weave::StartJobIn startIn{&start, &withTilt};
  uint32_t code = weave::WeaveJobApi(weave::kCallStartJob, job, &startIn);
  const uint8_t codes[4] = {1, 2, 3, 0};
  weave::StartPageParam page{0, inks, 0, codes};
  weave::StartPageIn pageIn{&page, &none};
  if (code == 0) code = weave::WeaveJobApi(weave::kCallStartPage, job, &pageIn);
  if (code == 0) {
    std::vector<uint8_t> bytes(size_t(bandLines) * inks * size_t(width));
    std::vector<uint8_t*> pointers(static_cast<size_t>(bandLines));
    for (int32_t first = 0; first < lines && code == 0; first += bandLines) {
      const int32_t count = std::min(bandLines, lines - first);
      for (int32_t i = 0; i < count; ++i) {
        uint8_t* line = bytes.data() + size_t(i) * inks * size_t(width);
        const bool blank = blankEvery != 0 && (first + i) % (blankEvery % 17 + 1) == 0;
        std::memset(line, blank ? 0 : (first + i) | 1, size_t(inks) * size_t(width));
        pointers[size_t(i)] = line;
      }
      weave::RasterData raster{first, count, pointers.data(), width};
      weave::DrawDataIn draw{&raster, &none};
      code = weave::WeaveJobApi(weave::kCallDrawData, job, &draw);
    }
    weave::WeaveJobApi(weave::kCallEndPage, job, nullptr);
  }
  weave::WeaveJobApi(weave::kCallEndJob, job, nullptr);
  weave::WeaveJobApi(weave::kCallDestroyJob, job, nullptr);
  const testkit::RasterStreamDecodeResult decoded = testkit::RasterStreamDecoder().Decode(stream);
  if (!decoded.Ok()) std::abort();
  return 0;
}
