// The README's main job (type 0 on the 44-inch Rough chart) from options to ".prn" in this
// process, by halftone thread count, and every chart mode of the sample set on the same chart at
// one thread, its time per printed layer to be read beside mode 1's; the per-pixel passes of
// chart composition on a 44-inch, 360-dpi CMYK canvas (the label pass reads every label pixel, the
// patch overlay every pixel below the label area), each beside its plain loop; the main job's peak
// memory as a process of its own; the section spooler beside a memcpy; the ink tables beside a
// plain loop.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChartCanvas.h"
#include "ChartRender.h"
#include "ChartRun.h"
#include "InkLut.h"
#include "Spooler.h"
#include "TiffImage.h"
#include "platform/Canvas.h"
#include "platform/Process.h"
#include "testkit/TempDir.h"

namespace {

constexpr uint32_t kWidth = 15552;
constexpr uint32_t kHeight = 432;

// The sample set with the built modules beside it, chartgen's settings naming it by absolute
// paths so that the job runs from any folder.
class MainJobSet {
public:
  MainJobSet() {
    const platform::ProcessOutcome made = platform::RunProgram(MKSAMPLES_PATH, {dir_.Path()}, dir_.Path());
    if (made.status != platform::ProcessStatus::Exited || made.exitCode != 0) return;
    namespace fs = std::filesystem;
    const std::pair<const char*, const char*> modules[] = {{BANDPIPE64_PATH, "bandpipe64.so"},
                                                           {DOTSCREEN64_PATH, "dotscreen64.so"},
                                                           {PASSWEAVE64_PATH, "passweave64.so"},
                                                           {INKMETER_PATH, "libinkmeter.so"}};
    for (const auto& [from, to] : modules) fs::copy_file(from, dir_.File(to));
    for (const char* name : {"chartgen.ini", "chartgen_cl.ini", "chartgen_600.ini"}) {
      std::ifstream in(dir_.File(name));
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (const char* key : {"config_path=", "htm2_mdl_path=", "htm2_ini_path=", "image_path=", "additional_image_path="})
        text.insert(text.find(std::string("\n") + key) + 1 + std::strlen(key), dir_.Path() + "/");
      settings_.push_back(dir_.Write(std::string("absolute_") + name, text));
    }
    for (const char* name : {"bandpipe64.ini", "bandpipe64_cl.ini"}) {
      std::ifstream pipe(dir_.File(name));
      pipelineSettings_.emplace_back(name, std::string(std::istreambuf_iterator<char>(pipe), std::istreambuf_iterator<char>()));
    }
  }
  bool Ready() const { return !settings_.empty(); }
  void SetThreads(int threads) const {
    for (const auto& [name, text] : pipelineSettings_)
      std::ofstream(dir_.File(name)) << text << "HT_ThreadNum=" << threads << "\n";
  }
  // The main job's command line, as a user gives it.
  std::vector<std::string> Arguments() const {
    return {"chartgen", "/S", settings_[kMainSettings], "/M", "1", "/N", "Rough", "/W", "44", "/L", "0", "/I", "10",
            "/O", dir_.File("chart.prn")};
  }
  // One run of the main job; its exit code and the canvas it printed.
  int32_t Run(size_t* pixels) const { return RunChart(kMainSettings, "1", {}, pixels); }
  // One run of a chart mode of settings file `settings` (0 chartgen.ini, 1 chartgen_cl.ini, 2
  // chartgen_600.ini) on the 44-inch Rough chart, with further options.
  int32_t RunChart(size_t settings, const char* mode, std::vector<const char*> extra, size_t* pixels) const {
    const std::string output = dir_.File("chart.prn");
    std::vector<const char*> argv = {"chartgen", "/S", settings_[settings].c_str(), "/M", mode, "/N", "Rough", "/W", "44",
                                     "/L", "0", "/I", "10"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"/O", output.c_str()});
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    chartgen::ChartRun run;
    int32_t code = chartgen::PrepareChart(static_cast<int>(argv.size()), argv.data(), run);
    *pixels = size_t{run.tiffInfo.colorTiff.width} * run.tiffInfo.colorTiff.height;
    if (code == 0) code = chartgen::RenderChart(run);
    chartgen::ReleaseRun(run);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return code;
  }
  static constexpr size_t kMainSettings = 0, kCommandLanguageSettings = 1, k600DpiSettings = 2;

private:
  testkit::TempDir dir_;
  std::vector<std::string> settings_;
  std::vector<std::pair<std::string, std::string>> pipelineSettings_;
};

const MainJobSet& SampleSet() {
  static const MainJobSet set;
  return set;
}

void BM_MainJob(benchmark::State& state) {
  const MainJobSet& set = SampleSet();
  if (!set.Ready()) {
    state.SkipWithError("no sample set");
    return;
  }
  set.SetThreads(static_cast<int>(state.range(0)));
  size_t pixels = 0;
  for (auto _ : state) {
    if (set.Run(&pixels) != 0) {
      state.SkipWithError("the job failed");
      return;
    }
  }
  state.counters["canvas_pixels_per_s"] =
      benchmark::Counter(static_cast<double>(pixels) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Halftone threads 1 and 8, and the doublings between up to the machine's cores.
void MainJobThreads(benchmark::internal::Benchmark* b) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int n = 1; n <= std::max(cores, 8); n *= 2)
    if (n <= cores || n == 1 || n == 8) b->Arg(n);
}
BENCHMARK(BM_MainJob)->Apply(MainJobThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The chart modes of the sample set, the white ones at /F 50, and the layers each prints. Its
// time per layer is read against mode 1's (the main job at one thread): the figure a mode with
// more layers must keep.
struct ChartMode {
  int32_t mode;
  size_t settings;
  int32_t layers;
  bool white;
};
constexpr ChartMode kChartModes[] = {{1, MainJobSet::kMainSettings, 1, false},
                                     {3, MainJobSet::kMainSettings, 1, false},
                                     {4, MainJobSet::kMainSettings, 1, false},
                                     {5, MainJobSet::kMainSettings, 2, true},
                                     {6, MainJobSet::kMainSettings, 2, false},
                                     {7, MainJobSet::kMainSettings, 1, false},
                                     {8, MainJobSet::kCommandLanguageSettings, 1, false},
                                     {10, MainJobSet::k600DpiSettings, 1, false},
                                     {11, MainJobSet::kMainSettings, 3, true}};

void BM_ChartMode(benchmark::State& state) {
  const MainJobSet& set = SampleSet();
  const ChartMode* mode = nullptr;
  for (const ChartMode& m : kChartModes)
    if (m.mode == state.range(0)) mode = &m;
  if (!set.Ready() || mode == nullptr) {
    state.SkipWithError("no sample set");
    return;
  }
  set.SetThreads(1);
  const std::string number = std::to_string(mode->mode);
  std::vector<const char*> extra;
  if (mode->white) extra = {"/F", "50"};
  size_t pixels = 0;
  // An untimed run first: the tables a mode builds once per process are built for every mode
  // alike, whichever ran before it.
  if (set.RunChart(mode->settings, number.c_str(), extra, &pixels) != 0) {
    state.SkipWithError("the job failed");
    return;
  }
  // Wall time: the job's own threads (the command language's packet workers) count too.
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (set.RunChart(mode->settings, number.c_str(), extra, &pixels) != 0) {
      state.SkipWithError("the job failed");
      return;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["layers"] = mode->layers;
  state.counters["s_per_layer"] = seconds / (static_cast<double>(state.iterations()) * mode->layers);
}
void ChartModes(benchmark::internal::Benchmark* b) {
  for (const ChartMode& m : kChartModes) b->Arg(m.mode);
}
BENCHMARK(BM_ChartMode)->Apply(ChartModes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// This process's resident memory now, in KiB (0 when it cannot be read).
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// The main job as a process of its own, as a user starts it: its peak resident memory beside the
// chart page's own bytes (the colour canvas), and the one over the other. The kernel hands a
// started program the high-water mark of the process it was started from, so that mark is set
// back to what this process holds before each start ("floor_MiB", below which no figure can go).
void BM_MainJobPeakMemory(benchmark::State& state) {
  const MainJobSet& set = SampleSet();
  if (!set.Ready()) {
    state.SkipWithError("no sample set");
    return;
  }
  set.SetThreads(1);
  size_t pixels = 0;
  if (set.Run(&pixels) != 0) {
    state.SkipWithError("the job failed");
    return;
  }
  const std::vector<std::string> arguments = set.Arguments();
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  long peakKiB = 0, floorKiB = 0;
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";
    floorKiB = std::max(floorKiB, ResidentKiB());
    pid_t child = 0;
    if (posix_spawn(&child, CHARTGEN_PATH, &quiet, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("chartgen did not start");
      break;
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the job failed");
      break;
    }
    peakKiB = std::max(peakKiB, usage.ru_maxrss);
  }
  posix_spawn_file_actions_destroy(&quiet);
  const double pageMiB = static_cast<double>(pixels) * 4 / (1024.0 * 1024.0);
  state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024.0;
  state.counters["floor_MiB"] = static_cast<double>(floorKiB) / 1024.0;
  state.counters["page_MiB"] = pageMiB;
  state.counters["peak_per_page"] = static_cast<double>(peakKiB) / 1024.0 / pageMiB;
}
BENCHMARK(BM_MainJobPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

chartgen::TiffImage CmykImage(uint8_t value) {
  chartgen::TiffImage image;
  image.width = kWidth;
  image.height = kHeight;
  image.samplesPerPixel = 4;
  image.bitsPerSample = 8;
  image.stripCount = 1;
  image.stripSize = kWidth * kHeight * 4;
  image.data = chartgen::AllocatePixels(image.stripSize, true);
  std::fill(image.data.get(), image.data.get() + image.stripSize, value);
  return image;
}

// The label pass ORs only the labels' ink into the canvas; beside it the plain loop over every
// pixel that the same OR takes.
void BM_OrLabels(benchmark::State& state) {
  platform::Canvas labels(kWidth, kHeight);
  labels.DrawRectangle(0, 0, kWidth, kHeight, 10);
  chartgen::TiffImage canvas = CmykImage(0);
  for (auto _ : state) {
    chartgen::OrLabels(labels, canvas);
    benchmark::DoNotOptimize(canvas.data.get());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_OrLabels);

void BM_PlainLabelLoop(benchmark::State& state) {
  platform::Canvas labels(kWidth, kHeight);
  labels.DrawRectangle(0, 0, kWidth, kHeight, 10);
  chartgen::TiffImage canvas = CmykImage(0);
  for (auto _ : state) {
    for (uint32_t y = 0; y < kHeight; ++y) {
      const uint8_t* label = labels.Row(y);
      uint8_t* out = canvas.data.get() + size_t{y} * kWidth * 4 + 3;
      for (uint32_t x = 0; x < kWidth; ++x) out[size_t{x} * 4] |= static_cast<uint8_t>(255 - label[x]);
    }
    benchmark::DoNotOptimize(canvas.data.get());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PlainLabelLoop);

// The patch overlay below the label area; beside it a memcpy of the same rows.
constexpr uint32_t kLabelRows = 234;

void BM_OverlayPatchRows(benchmark::State& state) {
  const chartgen::TiffImage patches = CmykImage(0x11);
  chartgen::TiffImage canvas = CmykImage(0);
  const size_t stride = size_t{kWidth} * 4;
  for (auto _ : state) {
    chartgen::OverlayPatchRows(patches.data.get() + kLabelRows * stride, stride, kLabelRows, kHeight - kLabelRows,
                               kWidth, canvas);
    benchmark::DoNotOptimize(canvas.data.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stride * (kHeight - kLabelRows)));
}
BENCHMARK(BM_OverlayPatchRows);

void BM_MemcpyPatchRows(benchmark::State& state) {
  const chartgen::TiffImage patches = CmykImage(0x11);
  chartgen::TiffImage canvas = CmykImage(0);
  const size_t stride = size_t{kWidth} * 4;
  for (auto _ : state) {
    std::memcpy(canvas.data.get() + kLabelRows * stride, patches.data.get() + kLabelRows * stride,
                stride * (kHeight - kLabelRows));
    benchmark::DoNotOptimize(canvas.data.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stride * (kHeight - kLabelRows)));
}
BENCHMARK(BM_MemcpyPatchRows);

// The section spooler maps, copies and unmaps on every block; beside it a memcpy of the same
// bytes into one mapping held open. Both restart at the section's start when it is full.
constexpr size_t kBlock = 64 * 1024;
constexpr size_t kSectionBytes = 8 + 256 * kBlock;

class BenchSection {
public:
  BenchSection() : name_("chartgen_bench_" + std::to_string(getpid())) {
    const int fd = shm_open(("/" + name_).c_str(), O_CREAT | O_RDWR, 0600);
    if (fd >= 0) {
      if (ftruncate(fd, kSectionBytes) != 0) name_.clear();
      close(fd);
    }
  }
  ~BenchSection() { shm_unlink(("/" + name_).c_str()); }
  const std::string& Name() const { return name_; }

private:
  std::string name_;
};

void BM_MemSpoolerWrite(benchmark::State& state) {
  BenchSection section;
  const std::vector<uint8_t> block(kBlock, 0x5A);
  auto spooler = std::make_unique<chartgen::CMemSpooler>();
  if (!spooler->Open(section.Name().c_str())) {
    state.SkipWithError("no section");
    return;
  }
  for (auto _ : state) {
    if (spooler->Write(block.data(), kBlock) != kBlock) {
      state.PauseTiming();
      spooler = std::make_unique<chartgen::CMemSpooler>();
      spooler->Open(section.Name().c_str());
      state.ResumeTiming();
      spooler->Write(block.data(), kBlock);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_MemSpoolerWrite);

void BM_MemcpyIntoSection(benchmark::State& state) {
  BenchSection section;
  const std::vector<uint8_t> block(kBlock, 0x5A);
  const int fd = shm_open(("/" + section.Name()).c_str(), O_RDWR, 0);
  void* view = mmap(nullptr, kSectionBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (view == MAP_FAILED) {
    state.SkipWithError("no section");
    return;
  }
  auto* bytes = static_cast<uint8_t*>(view);
  size_t written = 0;
  for (auto _ : state) {
    if (8 + written + kBlock > kSectionBytes) written = 0;
    std::memcpy(bytes + 8 + written, block.data(), kBlock);
    written += kBlock;
    std::memcpy(bytes, &written, 8);
    benchmark::ClobberMemory();
  }
  munmap(view, kSectionBytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_MemcpyIntoSection);

// The ink controllers' table pass over a converted 4-ink canvas, beside a plain loop doing the
// same lookups byte by byte.
std::vector<uint8_t> InkTables() {
  std::vector<uint8_t> tables(4 * 256);
  for (size_t k = 0; k < 4; ++k) chartgen::BuildInkDirectLut(static_cast<int32_t>(60 + 20 * k), 10.0 * k, 5.0, &tables[k * 256]);
  return tables;
}

void BM_ApplyInkLut(benchmark::State& state) {
  std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4, 0x42);
  const std::vector<uint8_t> tables = InkTables();
  chartgen::InkImage image;
  image.bits = pixels.data();
  image.bytesPerRow = static_cast<int32_t>(kWidth * 4);
  image.columns = static_cast<int32_t>(kWidth);
  image.rows = static_cast<int32_t>(kHeight);
  image.inkIndex = {0, 1, 2, 3};
  for (auto _ : state) {
    chartgen::ApplyInkLut(image, {0, 0, static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight)}, tables.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kWidth * kHeight));
}
BENCHMARK(BM_ApplyInkLut);

void BM_PlainInkLutLoop(benchmark::State& state) {
  std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4, 0x42);
  const std::vector<uint8_t> tables = InkTables();
  for (auto _ : state) {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = tables[(i & 3) * 256 + pixels[i]];
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kWidth * kHeight));
}
BENCHMARK(BM_PlainInkLutLoop);

} // namespace

BENCHMARK_MAIN();
