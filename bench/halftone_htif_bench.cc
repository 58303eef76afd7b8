// dotscreen64's controller paths: a sample CMYK band through DoHalftone beside the engine's own
// band run on the same rows, the row gather beside a memory copy (a plane's row, an interleaved
// row's channels together and one by one), the ink limits on a row below the limit beside a
// plain sum of its amounts, the cheap re-initialisation, and a job start's identity query of the
// resource file beside a plain read of the file, with a whole job start for scale.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "../halftone/api/tests/SampleConversion.h"
#include "../halftone/api/tests/StubEngine.h"
#include "HalftoneController.h"
#include "resource/CResourceBase.h"

namespace {

using namespace halftone;
using dotscreentest::kSampleWidth;

std::vector<uint8_t> RandomRows(int32_t rows, int32_t bytes) {
  std::mt19937 random(11);
  std::vector<uint8_t> v(static_cast<size_t>(rows) * bytes);
  for (auto& b : v) b = static_cast<uint8_t>(random());
  return v;
}

// An engine that accepts everything: the controller's own work is what is timed.
std::unique_ptr<EngineApi> MakeAccepting() { return std::make_unique<dotscreentest::StubEngine>(); }

void BM_HtifDoHalftone(benchmark::State& state) {
  dotscreentest::SampleConversion sample;
  SingleEngineController controller;
  if (controller.InitializeController(sample.Param()) != 0 || controller.StartPage(nullptr) != 0) {
    state.SkipWithError("initialisation failed");
    return;
  }
  std::vector<uint8_t> rows = RandomRows(2, kSampleWidth * 4);
  HTIF_DO_PARAM param{};
  for (int32_t c = 0; c < 4; ++c) param.inputData[c] = rows.data() + c;
  param.inputChNum = 4;
  param.bpl = param.h_data_size = kSampleWidth * 4;
  param.width = kSampleWidth;
  param.height = 2;
  param.yExpand = 100;
  param.clipRect[2] = kSampleWidth;
  param.clipRect[3] = 1 << 30;
  std::vector<uint8_t> out(static_cast<size_t>(controller.outputRowBytes) * 2 + 64);
  HTIF_DO_OUTPUT output{};
  output.outputData = out.data();
  output.bufferHeight = 2;
  for (auto _ : state) {
    param.yOffset = controller.vPosition; // the band always holds the rows asked for
    if (controller.DoHalftone(&param, &output, 0) != 0) state.SkipWithError("halftone failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * kSampleWidth);
}
BENCHMARK(BM_HtifDoHalftone);

void BM_EngineBandRun(benchmark::State& state) {
  dotscreentest::ReferenceEngine reference;
  const std::vector<uint8_t> bytes = RandomRows(2, kSampleWidth * 4);
  const std::vector<std::vector<uint8_t>> rows = {
      {bytes.begin(), bytes.begin() + kSampleWidth * 4}, {bytes.begin() + kSampleWidth * 4, bytes.end()}};
  int32_t v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(reference.Halftone(rows, v, (2 * kSampleWidth + 7) / 8));
    v += 2;
  }
  state.SetItemsProcessed(state.iterations() * 2 * kSampleWidth);
}
BENCHMARK(BM_EngineBandRun);

constexpr int32_t kRowPixels = 92000;

void BM_ExpandRow8(benchmark::State& state) {
  RowMaps maps;
  BuildRowMaps(maps, 100, kRowPixels, 1, kRowPixels);
  const std::vector<uint8_t> src = RandomRows(1, kRowPixels);
  std::vector<uint8_t> d(kRowPixels);
  for (auto _ : state) {
    ExpandRow8(maps, d.data(), src.data(), 0, kRowPixels, kRowPixels, 1, 1, 0, 0);
    benchmark::DoNotOptimize(d.data());
  }
  state.SetBytesProcessed(state.iterations() * kRowPixels);
}
BENCHMARK(BM_ExpandRow8);

void BM_MemcpyRow(benchmark::State& state) {
  const std::vector<uint8_t> src = RandomRows(1, kRowPixels);
  std::vector<uint8_t> d(kRowPixels);
  for (auto _ : state) {
    std::memcpy(d.data(), src.data(), kRowPixels);
    benchmark::DoNotOptimize(d.data());
  }
  state.SetBytesProcessed(state.iterations() * kRowPixels);
}
BENCHMARK(BM_MemcpyRow);

// An interleaved CMYK row at 100 %: its four channels gathered together, the same channels one
// by one, and the plain copy of the row's bytes beside them.
void BM_ExpandPixelRow8Cmyk(benchmark::State& state) {
  RowMaps maps;
  BuildRowMaps(maps, 100, kRowPixels, 4, kRowPixels);
  const std::vector<uint8_t> src = RandomRows(1, kRowPixels * 4);
  std::vector<uint8_t> d(static_cast<size_t>(kRowPixels) * 4);
  for (auto _ : state) {
    ExpandPixelRow8(maps, d.data(), src.data(), 4, 0, kRowPixels, kRowPixels, 4, 4, 0, 0);
    benchmark::DoNotOptimize(d.data());
  }
  state.SetBytesProcessed(state.iterations() * kRowPixels * 4);
}
BENCHMARK(BM_ExpandPixelRow8Cmyk);

void BM_ExpandRow8CmykOneByOne(benchmark::State& state) {
  RowMaps maps;
  BuildRowMaps(maps, 100, kRowPixels, 4, kRowPixels);
  const std::vector<uint8_t> src = RandomRows(1, kRowPixels * 4);
  std::vector<uint8_t> d(static_cast<size_t>(kRowPixels) * 4);
  for (auto _ : state) {
    for (int32_t j = 0; j < 4; ++j)
      ExpandRow8(maps, d.data() + j, src.data() + j, 0, kRowPixels, kRowPixels, 4, 4, 0, 0);
    benchmark::DoNotOptimize(d.data());
  }
  state.SetBytesProcessed(state.iterations() * kRowPixels * 4);
}
BENCHMARK(BM_ExpandRow8CmykOneByOne);

void BM_MemcpyCmykRow(benchmark::State& state) {
  const std::vector<uint8_t> src = RandomRows(1, kRowPixels * 4);
  std::vector<uint8_t> d(static_cast<size_t>(kRowPixels) * 4);
  for (auto _ : state) {
    std::memcpy(d.data(), src.data(), static_cast<size_t>(kRowPixels) * 4);
    benchmark::DoNotOptimize(d.data());
  }
  state.SetBytesProcessed(state.iterations() * kRowPixels * 4);
}
BENCHMARK(BM_MemcpyCmykRow);

// The same three at 150 %, where the channels of a pixel are read through the byte map.
void BM_ExpandPixelRow8Cmyk150(benchmark::State& state) {
  RowMaps maps;
  BuildRowMaps(maps, 150, kRowPixels, 4, kRowPixels * 3 / 2);
  const std::vector<uint8_t> src = RandomRows(1, kRowPixels * 4);
  std::vector<uint8_t> d(static_cast<size_t>(kRowPixels) * 6);
  for (auto _ : state) {
    ExpandPixelRow8(maps, d.data(), src.data(), 4, 0, kRowPixels, kRowPixels, 4, 4, 0, 0);
    benchmark::DoNotOptimize(d.data());
  }
  state.SetBytesProcessed(state.iterations() * kRowPixels * 6);
}
BENCHMARK(BM_ExpandPixelRow8Cmyk150);

void BM_ExpandRow8Cmyk150OneByOne(benchmark::State& state) {
  RowMaps maps;
  BuildRowMaps(maps, 150, kRowPixels, 4, kRowPixels * 3 / 2);
  const std::vector<uint8_t> src = RandomRows(1, kRowPixels * 4);
  std::vector<uint8_t> d(static_cast<size_t>(kRowPixels) * 6);
  for (auto _ : state) {
    for (int32_t j = 0; j < 4; ++j)
      ExpandRow8(maps, d.data() + j, src.data() + j, 0, kRowPixels, kRowPixels, 4, 4, 0, 0);
    benchmark::DoNotOptimize(d.data());
  }
  state.SetBytesProcessed(state.iterations() * kRowPixels * 6);
}
BENCHMARK(BM_ExpandRow8Cmyk150OneByOne);

// A controller with an ink limit of 250 %, on a CMYK row well below it.
void BM_ApplyInkLimitLine(benchmark::State& state) {
  dotscreentest::SampleConversion sample;
  sample.Param()->p_image_info->image_size_x = 8192;
  sample.Store().Int(1573, 104);
  sample.Store().Declare(1662, kParamUint8Array);
  sample.Store().Declare(1663, kParamSint32Array);
  sample.Store().Int(1665, 0);
  sample.Store().Int(1628, 250);
  sample.Store().Ints(531, sample.Inks());
  SingleEngineController controller;
  controller.SetEngineFactory(MakeAccepting);
  if (controller.InitializeController(sample.Param()) != 0) {
    state.SkipWithError("initialisation failed");
    return;
  }
  std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(8192, 40));
  const uint8_t* rows[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
  for (auto _ : state) {
    controller.ApplyInkLimitLine(4, rows, 0, 0, 8192, 1);
    benchmark::DoNotOptimize(planes[0].data());
  }
  state.SetItemsProcessed(state.iterations() * 8192);
}
BENCHMARK(BM_ApplyInkLimitLine);

// The plain loop beside it: each pixel's four amounts summed from tables and the largest kept.
void BM_PlainInkSumLoop(benchmark::State& state) {
  std::vector<std::array<int32_t, 256>> amount(4);
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t v = 0; v < 256; ++v) amount[i][v] = v * 257 * (i + 1) / 4;
  std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(8192, 40));
  for (auto _ : state) {
    int64_t largest = 0;
    for (int32_t x = 0; x < 8192; ++x) {
      int64_t total = 0;
      for (int32_t i = 0; i < 4; ++i) total += amount[i][planes[i][x]];
      largest = std::max(largest, total);
    }
    benchmark::DoNotOptimize(largest);
  }
  state.SetItemsProcessed(state.iterations() * 8192);
}
BENCHMARK(BM_PlainInkSumLoop);

void BM_CheapReinitialisation(benchmark::State& state) {
  dotscreentest::SampleConversion sample;
  SingleEngineController controller;
  controller.SetEngineFactory(MakeAccepting);
  if (controller.InitializeController(sample.Param()) != 0) {
    state.SkipWithError("initialisation failed");
    return;
  }
  for (auto _ : state)
    if (controller.InitializeController(sample.Param()) != 0) state.SkipWithError("re-initialisation failed");
}
BENCHMARK(BM_CheapReinitialisation)->Unit(benchmark::kMicrosecond);

// Gives the file another modification time (the n-th second), so that its stat fields change.
void TouchResourceFile(const char* path, int64_t n) {
  const struct timespec times[2] = {{n, 0}, {n, 0}};
  utimensat(AT_FDCWD, path, times, 0);
}

// A job start's identity query of the sample resource file: one open, stat and read of it, and
// the image index, which compares the bytes with the image of the file's last read where its
// stat fields are unchanged (argument 0) and takes their SHA-256 digest where they changed
// (argument 1: the file is touched before each query). Another source holds the image, as a
// running page does.
void BM_ResourceIdentity(benchmark::State& state) {
  dotscreentest::SampleConversion sample;
  CResourceBase holder, source;
  const char* path = sample.ResourcePath().c_str();
  if (holder.Open(path, nullptr) != 0 || source.Open(path, nullptr) != 0 || holder.Identity() == nullptr) {
    state.SkipWithError("no identity");
    return;
  }
  const bool touched = state.range(0) != 0;
  int64_t n = 0;
  for (auto _ : state) {
    if (touched) TouchResourceFile(path, ++n);
    benchmark::DoNotOptimize(source.Identity());
  }
  struct stat info {};
  stat(path, &info);
  state.SetBytesProcessed(state.iterations() * info.st_size);
}
BENCHMARK(BM_ResourceIdentity)->ArgName("touched")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The plain loop beside it: the same open, stat and read of the file (touched alike).
void BM_PlainResourceFileRead(benchmark::State& state) {
  dotscreentest::SampleConversion sample;
  const char* path = sample.ResourcePath().c_str();
  const bool touched = state.range(0) != 0;
  int64_t n = 0;
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    if (touched) TouchResourceFile(path, ++n);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
      state.SkipWithError("no file");
      break;
    }
    bytes.resize(static_cast<size_t>(info.st_size));
    if (read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) state.SkipWithError("short read");
    close(fd);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_PlainResourceFileRead)->ArgName("touched")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A whole job start for scale: a new controller's initialisation on the engine, while an earlier
// controller holds the shared parse of the file.
void BM_ControllerJobStart(benchmark::State& state) {
  dotscreentest::SampleConversion sample;
  SingleEngineController holder;
  if (holder.InitializeController(sample.Param()) != 0) {
    state.SkipWithError("initialisation failed");
    return;
  }
  for (auto _ : state) {
    SingleEngineController controller;
    if (controller.InitializeController(sample.Param()) != 0) state.SkipWithError("initialisation failed");
  }
}
BENCHMARK(BM_ControllerJobStart)->Unit(benchmark::kMicrosecond);

} // namespace
