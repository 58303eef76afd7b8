// Settings lookups parse the whole file each time; the pipeline makes a few dozen at start-up.
#include <benchmark/benchmark.h>

#include <cstring>

#include <string>
#include <vector>

#include "ColorEdgeDetector.h"
#include "GeoEdgeFilter.h"
#include "IniFile.h"
#include "ParamStore.h"
#include "ParamTable.h"
#include "PrintModeResource.h"
#include "ReportedPlaneSpans.h"
#include "Spooler.h"
#include "TrovParamIds.h"
#include "ValueCallbacks.h"
#include "testkit/PmiBuilder.h"
#include "testkit/TempDir.h"

namespace {

void BM_GetIniIntOnHundredKeyFile(benchmark::State& state) {
  testkit::TempDir dir;
  std::string content;
  for (int i = 0; i < 100; ++i) content += "Key" + std::to_string(i) + " = " + std::to_string(i) + " // comment\r\n";
  std::string path = dir.Write("bandpipe.ini", content);
  for (auto _ : state) benchmark::DoNotOptimize(pipeline::GetIniInt(path.c_str(), "Key99", 0));
}
BENCHMARK(BM_GetIniIntOnHundredKeyFile);

// The halftone workers look values up through the callback for every band; the lookup is direct
// indexing under a shared lock.
void BM_GetValueFunc(benchmark::State& state) {
  pipeline::ParamTable table;
  table.SetupParamIDTable();
  table.FindEntry(1568)->Declare(kParamSint32, kParamReadWrite, 1568, -1, "BITS");
  const int32_t two = 2;
  table.SetTypedValue(1568, &two, 1, false);
  void* data = nullptr;
  int32_t size = 0, type = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pipeline::GetValueFunc(&table, 1568, &data, &size, &type));
}
BENCHMARK(BM_GetValueFunc)->Threads(1)->Threads(4);

// Stores of the same size reuse the entry's buffer.
void BM_SetValueFuncSameSize(benchmark::State& state) {
  pipeline::ParamTable table;
  table.SetupParamIDTable();
  table.FindEntry(1626)->Declare(kParamUint8Array, kParamReadWrite, 1626, -1, "ORDER");
  std::vector<uint8_t> order(static_cast<size_t>(state.range(0)), 1);
  const int32_t count = static_cast<int32_t>(order.size());
  for (auto _ : state) benchmark::DoNotOptimize(pipeline::SetValueFunc(&table, 1626, order.data(), count));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_SetValueFuncSameSize)->Arg(16)->Arg(4096);

// Instance creation builds the parameter store from the print-mode resource: every declaration
// becomes an entry and the default print mode is selected. The resource declares every id the
// table holds (530, the most a store can take) and 20 values per print mode; the print-mode count
// varies so that the growth of creation with it shows (the count is taken through the PMI file's
// cache of offered modes).
constexpr int32_t kValuesPerMode = 20;

std::string WriteLargePmi(const testkit::TempDir& dir, int32_t modes) {
  testkit::PmiBuilder pmi("PMID", 1);
  std::vector<int32_t> valueIds;
  for (int32_t group = 1; group < pipeline::kParamGroupCount; ++group) {
    for (int32_t index = 0; index < pipeline::kParamGroupSizes[static_cast<size_t>(group)]; ++index) {
      const int32_t id = group << 8 | index;
      if (id == paramid::kDefSpoolType) continue; // enumeration unfiltered
      pmi.Declare(testkit::PmiDeclaration::Int32(id, "VALUE_" + std::to_string(id), id == paramid::kPrintModeIndex));
      if (id >= 1600 && valueIds.size() < static_cast<size_t>(kValuesPerMode)) valueIds.push_back(id);
    }
  }
  pmi.ValueIds(valueIds);
  for (int32_t mode = 1; mode <= modes; ++mode) {
    pmi.PrintMode(mode, mode, 0);
    for (int32_t id : valueIds) pmi.SetValue(mode, id, {mode});
  }
  const std::string path = dir.File("large_pmi.tdf");
  pmi.Save(path);
  return path;
}

void BM_ParamStoreCreate(benchmark::State& state) {
  testkit::TempDir dir;
  const int32_t modes = static_cast<int32_t>(state.range(0));
  const std::string path = WriteLargePmi(dir, modes);
  for (auto _ : state) {
    pipeline::PrintModeResource resource;
    pipeline::ParamTable table;
    pipeline::ParamStore store(&table, &resource);
    if (resource.Load(path.c_str(), nullptr) != TROV_OK || store.Initialize(nullptr, nullptr) != TROV_OK) {
      state.SkipWithError("store creation failed");
      break;
    }
  }
  state.SetComplexityN(modes);
}
BENCHMARK(BM_ParamStoreCreate)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// TROV_SetValue of 258: the print mode's overrides and values are applied.
void BM_SelectPrintMode(benchmark::State& state) {
  testkit::TempDir dir;
  constexpr int32_t kModes = 200;
  const std::string path = WriteLargePmi(dir, kModes);
  pipeline::PrintModeResource resource;
  pipeline::ParamTable table;
  pipeline::ParamStore store(&table, &resource);
  if (resource.Load(path.c_str(), nullptr) != TROV_OK || store.Initialize(nullptr, nullptr) != TROV_OK) {
    state.SkipWithError("store creation failed");
    return;
  }
  int32_t mode = 0;
  for (auto _ : state) {
    mode = mode % kModes + 1;
    if (store.SetValue(paramid::kPrintModeIndex, &mode, 1, true) != TROV_OK) {
      state.SkipWithError("selection failed");
      break;
    }
  }
}
BENCHMARK(BM_SelectPrintMode)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// Printer bytes through the spool ring (64 MiB, as MW_SpoolBufferSize gives it) to a consumer that
// sums every byte, beside the same blocks sent directly and a plain memcpy of them. Each
// iteration moves 64 MiB and waits until the ring is empty.
namespace {
namespace spoolbench {

constexpr size_t kBatchBytes = size_t{64} << 20;

struct Sum {
  uint64_t total = 0;
};

int32_t SumBytes(void* user, const void* data, uint32_t size) {
  // Word by word, as a consumer that checks or copies the bytes would go through them.
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint64_t sum = 0;
  uint32_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    sum += word;
  }
  for (; i < size; ++i) sum += bytes[i];
  static_cast<Sum*>(user)->total += sum;
  return 1;
}

std::vector<uint8_t> Block(size_t size) {
  std::vector<uint8_t> block(size);
  for (size_t i = 0; i < size; ++i) block[i] = static_cast<uint8_t>(i * 31);
  return block;
}

void SendBatch(pipeline::Spooler& spooler, const std::vector<uint8_t>& block) {
  for (size_t sent = 0; sent < kBatchBytes; sent += block.size())
    spooler.Send(block.data(), static_cast<uint32_t>(block.size()));
}

} // namespace spoolbench

void BM_SpoolRing(benchmark::State& state) {
  spoolbench::Sum sum;
  pipeline::Spooler spooler(0, reinterpret_cast<pipeline::AnySpoolFunction>(&spoolbench::SumBytes), &sum);
  int32_t mib = 64;
  if (spooler.StartRing(&mib) != TROV_OK) {
    state.SkipWithError("no ring");
    return;
  }
  const auto block = spoolbench::Block(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    spoolbench::SendBatch(spooler, block);
    spooler.Ring().WaitEmpty();
  }
  spooler.Ring().Stop();
  benchmark::DoNotOptimize(sum.total);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * spoolbench::kBatchBytes));
}
BENCHMARK(BM_SpoolRing)->Arg(64)->Arg(4096)->Arg(65536)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SpoolDirect(benchmark::State& state) {
  spoolbench::Sum sum;
  pipeline::Spooler spooler(0, reinterpret_cast<pipeline::AnySpoolFunction>(&spoolbench::SumBytes), &sum);
  const auto block = spoolbench::Block(static_cast<size_t>(state.range(0)));
  for (auto _ : state) spoolbench::SendBatch(spooler, block);
  benchmark::DoNotOptimize(sum.total);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * spoolbench::kBatchBytes));
}
BENCHMARK(BM_SpoolDirect)->Arg(64)->Arg(4096)->Arg(65536)->UseRealTime()->Unit(benchmark::kMillisecond);

// The plain loop: the same blocks copied into a 64 MiB buffer.
void BM_SpoolMemcpy(benchmark::State& state) {
  const auto block = spoolbench::Block(static_cast<size_t>(state.range(0)));
  std::vector<uint8_t> ring(spoolbench::kBatchBytes);
  for (auto _ : state) {
    for (size_t at = 0; at + block.size() <= ring.size(); at += block.size())
      std::memcpy(ring.data() + at, block.data(), block.size());
    benchmark::DoNotOptimize(ring.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * spoolbench::kBatchBytes));
}
BENCHMARK(BM_SpoolMemcpy)->Arg(64)->Arg(4096)->Arg(65536)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

// Instance creation and deletion through the creation frame, over a recording controller, on a
// print-mode file that declares all 530 ids the table holds (the settings paths as texts).
#include "PageInstanceBench.h"

// ---- Band stages: the direct halftone copier and the group split's block copies, each beside a
// memcpy of the same bytes.
#include "DirectHalftoneCopier.h"
#include "HalftoneStage.h"
#include "JobControllerVariants.h"

namespace {

constexpr int32_t kCopyPixels = 8192;
constexpr int32_t kCopyRows = 64;

// 2-bit planes shifted by one pixel (the realigning path), four inks.
void BM_DirectCopierShifted(benchmark::State& state) {
  const int32_t bits = static_cast<int32_t>(state.range(0));
  const int32_t stride = kCopyPixels * bits / 8;
  std::vector<uint8_t> source(static_cast<size_t>(stride) * kCopyRows * 4, 0x5A);
  std::vector<uint8_t> destination(static_cast<size_t>(stride + 1) * kCopyRows * 4);
  uint8_t* planes[4];
  for (int32_t k = 0; k < 4; ++k) planes[k] = source.data() + static_cast<size_t>(k) * stride * kCopyRows;
  const int32_t codes[4] = {200, 201, 202, 203};
  char work[pipeline::DirectHalftoneCopier::kWorkSize];
  pipeline::DirectHalftoneCopier copier;
  copier.Init(bits, work, sizeof work);
  for (auto _ : state) {
    copier.Copy(planes, destination.data(), codes, 4, 1, 0, 0, 0, stride, stride + 1, (stride + 1) * kCopyRows, 1,
                TROV_RECT{1, 0, kCopyPixels + 1 - 8 / bits, kCopyRows}, codes, 4);
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_DirectCopierShifted)->Arg(1)->Arg(2);

void BM_DirectCopierMemcpy(benchmark::State& state) {
  const int32_t stride = kCopyPixels * 2 / 8;
  std::vector<uint8_t> source(static_cast<size_t>(stride) * kCopyRows * 4, 0x5A);
  std::vector<uint8_t> destination(source.size());
  for (auto _ : state) {
    for (int32_t r = 0; r < kCopyRows * 4; ++r)
      std::memcpy(destination.data() + static_cast<size_t>(r) * stride, source.data() + static_cast<size_t>(r) * stride,
                  static_cast<size_t>(stride));
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_DirectCopierMemcpy);

// What SplitToGroups does per band: the first conversion's planes copied, the other 42 ORed.
void BM_GroupSplitBlocks(benchmark::State& state) {
  const int64_t plane = 2048 * 64;
  const int32_t convs = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> source(static_cast<size_t>(plane) * 4, 0x33);
  std::vector<uint8_t> group(static_cast<size_t>(plane) * 4);
  for (auto _ : state) {
    for (int32_t x = 0; x < convs; ++x)
      for (int32_t k = 0; k < 4; ++k) {
        if (x == 0)
          pipeline::HalftoneStage::CopyLines(group.data(), k * plane, 0, source.data(), k * plane, 0, plane, 1);
        else
          pipeline::HalftoneStage::OrLines(group.data(), k * plane, 0, source.data(), k * plane, 0, plane, 1);
      }
    benchmark::DoNotOptimize(group.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()) * convs);
}
BENCHMARK(BM_GroupSplitBlocks)->Arg(1)->Arg(43);

void BM_GroupSplitMemcpy(benchmark::State& state) {
  const int64_t plane = 2048 * 64;
  std::vector<uint8_t> source(static_cast<size_t>(plane) * 4, 0x33);
  std::vector<uint8_t> group(source.size());
  for (auto _ : state) {
    std::memcpy(group.data(), source.data(), source.size());
    benchmark::DoNotOptimize(group.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_GroupSplitMemcpy);

// The scan of one conversion's call on the main job's page: four ink planes of two 7776-byte
// lines, each with a patch's 141 set bytes; beside it a plain loop finding the same first and last
// set byte of every line.
constexpr int64_t kScanLineBytes = 7776;
constexpr int32_t kScanLines = 2;
constexpr int32_t kScanInks = 4;

std::vector<uint8_t> PatchLines() {
  std::vector<uint8_t> bytes(static_cast<size_t>(kScanLineBytes) * kScanLines * kScanInks);
  for (size_t line = 0; line < static_cast<size_t>(kScanLines * kScanInks); ++line)
    std::memset(bytes.data() + line * kScanLineBytes + 3700, 0x5A, 141);
  return bytes;
}

void BM_ReportedPlaneSpansScan(benchmark::State& state) {
  std::vector<uint8_t> bytes = PatchLines();
  HTIF_DO_OUTPUT out{};
  out.outputData = bytes.data();
  out.bufferHeight = kScanLines;
  out.outputLineNum = kScanLines;
  out.outputHeadNum = 1;
  out.inkNum = kScanInks;
  out.outputLineSize = static_cast<int32_t>(kScanLineBytes * kScanInks);
  out.inkOffset = static_cast<int32_t>(kScanLineBytes * kScanLines);
  pipeline::ReportedPlaneSpans spans;
  for (auto _ : state) {
    benchmark::DoNotOptimize(spans.ScanConversion(0, out, bytes.data(), static_cast<int64_t>(bytes.size())));
    benchmark::DoNotOptimize(spans.Of(0, 0, 3).data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReportedPlaneSpansScan);

void BM_PlainSpanLoop(benchmark::State& state) {
  std::vector<uint8_t> bytes = PatchLines();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t line = 0; line < kScanLines * kScanInks; ++line) {
      const uint8_t* p = bytes.data() + line * kScanLineBytes;
      int64_t from = 0, to = kScanLineBytes;
      while (from < to && p[from] == 0) ++from;
      while (to > from && p[to - 1] == 0) --to;
      sum += to - from;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_PlainSpanLoop);

// 16-bit to 8-bit samples with the controller's dither, on a band of one CMYK image.
class DitherBench : public pipeline::StandardJobController {
public:
  DitherBench() : StandardJobController(pipeline::OutputStageFactory{}) {}
  void Setup(int32_t width, int32_t rows, uint8_t* pixels) {
    pixels_ = pixels;
    width_ = width;
    areas_ = {AreaInfo{TROV_RECT{0, 0, width, rows}, TROV_RECT{0, 0, width, rows}}};
    imageTable_ = {IMAGE_INFO{720, 720, width, rows, 2, 4, codes_, 4}};
    sixteenBit_ = {1};
    sixteenBitPixelBytes_ = {8};
    ditherStates_ = {kDitherStart};
  }
  TrovResult Run() {
    for (int32_t k = 0; k < 4; ++k) planes_[k] = pixels_ + 2 * k;
    bitmaps_ = {BandBmpInfo2{planes_, width_ * 8, 0}};
    return ConvertSixteenBit(1, 1);
  }

private:
  int32_t codes_[4] = {51, 51, 51, 51};
  uint8_t* planes_[4] = {};
  uint8_t* pixels_ = nullptr;
  int32_t width_ = 0;
};

void BM_Dither16(benchmark::State& state) {
  constexpr int32_t kWidth = 4096, kRows = 32;
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kRows * 8, 0x7B);
  DitherBench bench;
  bench.Setup(kWidth, kRows, pixels.data());
  for (auto _ : state) benchmark::DoNotOptimize(bench.Run());
  state.SetItemsProcessed(state.iterations() * kWidth * kRows * 4); // samples
}
BENCHMARK(BM_Dither16);

} // namespace

// Ink-direct toning: one sum and one table lookup per plane per pixel, beside a memcpy of the
// same band bytes.
#include "InkDirectTone.h"
#include "common/ToneLutBuilder.h"
#include "common/ToneTables.h"

namespace {

constexpr int32_t kToneWidth = 4096, kToneRows = 16;

void BM_InkDirectTonePlain(benchmark::State& state) {
  const int32_t inks = static_cast<int32_t>(state.range(0));
  std::vector<int32_t> magnitudes(static_cast<size_t>(inks), 1024), g0(static_cast<size_t>(inks), 80),
      g255(static_cast<size_t>(inks), 100), codes(static_cast<size_t>(inks));
  for (int32_t i = 0; i < inks; ++i) codes[static_cast<size_t>(i)] = i;
  tone::ToneLutBuilder builder;
  std::vector<uint8_t> layerSet(tone::kLayerSetBytes, 0);
  if (builder.Setup(magnitudes.data(), g0.data(), g255.data(), inks, codes.data(), inks, codes.data()) != TROV_OK ||
      builder.AddLayer(1, 100, 0, 0, layerSet.data(), 1) != TROV_OK ||
      builder.AddLayer(6, 80, 20, 1, layerSet.data(), 1) != TROV_OK) {
    state.SkipWithError("tone tables");
    return;
  }
  std::vector<uint8_t> band(static_cast<size_t>(kToneWidth) * inks * kToneRows);
  for (size_t i = 0; i < band.size(); ++i) band[i] = static_cast<uint8_t>(i * 37);
  IMAGE_INFO image{};
  image.image_size_x = kToneWidth;
  image.data_type = 3;
  image.data_ch_num = inks;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        pipeline::ApplyInkDirectTone(builder, band.data(), image, static_cast<int64_t>(kToneWidth) * inks, kToneRows));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kToneWidth * kToneRows);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(band.size()));
}
BENCHMARK(BM_InkDirectTonePlain)->Arg(4)->Arg(8);

void BM_InkDirectToneMemcpy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(kToneWidth) * static_cast<size_t>(state.range(0)) * kToneRows;
  std::vector<uint8_t> src(bytes, 0x5A), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kToneWidth * kToneRows);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_InkDirectToneMemcpy)->Arg(4)->Arg(8);

} // namespace

// ---- Stacked halftone stage (N = 2): SplitToGroups beside a memcpy of the bytes it moves, and one
// stacked band through the stacked dotscreen64 stand-in at HT_ThreadNum 1 and 8 (rows per second).
#include "CPRTInfoSet.h"
#include "DiagnosticLog.h"
#include "StackedHalftoneStage.h"
#include "StageValues.h"
#include "resfile/PmiTags.h"
#include "testkit/PageBuilder.h"
#include "testkit/PagePmi.h"

namespace {

constexpr int32_t kStackWidth = 2048, kStackRows = 64;

// Gives the page records the band's areas and bitmaps, each area clipped to its band rectangle.
bool HandBand(pipeline::CPRTInfoSet& set, testkit::Band& band, AreaInfo*& areas, BandBmpInfo2*& bitmaps) {
  areas = band.areas.data();
  bitmaps = band.bitmaps2.data();
  if (set.SetBandInfo(band.AreaCount(), &areas, band.BitmapCount(), &bitmaps) != TROV_OK) return false;
  for (AreaInfo& a : band.areas) a.clip_rect = a.band_rect;
  areas = band.areas.data();
  return true;
}

struct StackedRig {
  testkit::TempDir dir;
  std::vector<uint8_t> image;
  pipeline::PrintModeResource resource;
  pipeline::ParamTable table;
  pipeline::ParamStore store{&table, &resource};
  pipeline::CPRTInfoSet set;
  pipeline::DiagnosticLog log{pipeline::DiagFolders{dir.File("none"), dir.File("none")}};
  testkit::Page page;
  testkit::Band band;
  AreaInfo* areas = nullptr;
  BandBmpInfo2* bitmaps = nullptr;
  std::unique_ptr<pipeline::StackedHalftoneStage> stage;

  bool SetInt(int32_t id, int32_t v) { return store.SetValue(id, &v, 1, false) == TROV_OK; }
  bool SetText(int32_t id, const std::string& s) {
    return store.SetValue(id, s.c_str(), static_cast<int32_t>(s.size() + 1), false) == TROV_OK;
  }
  bool Build(int32_t threads) {
    testkit::PmiBuilder b("PMID", 7);
    b.PrintMode(1, 1, 0).SetValue(1, 770, {720}).SetValue(1, pmi::kColorReproductionId, {0, 4});
    b.Declare(testkit::PmiDeclaration::Int32(258, "PM_INDEX", 1))
        .Declare(testkit::PmiDeclaration::Int32(259, "PM_COUNT", 0))
        .Declare(testkit::PmiDeclaration::Int32(260, "ID_BOUND", 0))
        .Declare(testkit::PmiDeclaration::String(261, "SETTINGS_FOLDER", ""))
        .Declare(testkit::PmiDeclaration::String(262, "PMI_PATH", ""))
        .Declare(testkit::PmiDeclaration::Int32(paramid::kHtThreadNum, "HT_THREAD_NUM", 1))
        .Declare(testkit::PmiDeclaration::String(paramid::kHalftoneModulePath, "HT", ""))
        .Declare(testkit::PmiDeclaration::String(paramid::kHalftoneResourcePath, "HR", ""))
        .Declare(testkit::PmiDeclaration::Int32(pipeline::stageid::kConvValueStart, "CONV_START", 0))
        .Declare(testkit::PmiDeclaration::Int32(paramid::kStackedSubInstances, "STACKED", 2))
        .Declare(testkit::PmiDeclaration::Int32(paramid::IDS32_PRT_RES_Y, "PRT_RES_Y", 720))
        .ValueIds({770});
    testkit::PagePmiValues values;
    values.halftoneOutInks = values.halftoneInInks = {200, 201, 202, 203};
    testkit::DeclarePageParameters(b, values);
    image = b.Image();
    if (resource.OpenMemory(image.data(), static_cast<uint32_t>(image.size()), nullptr, 0) != TDFF_OK ||
        store.Initialize(nullptr, nullptr) != TROV_OK)
      return false;
    const std::string ht = dir.Write("ht.tdf", testkit::PmiBuilder("VAR").Image());
    if (!SetText(paramid::kHalftoneModulePath, STACKED_DOTSCREEN_FAKE_PATH) ||
        !SetText(paramid::kHalftoneResourcePath, ht) || !SetInt(paramid::kHtThreadNum, threads))
      return false;
    set.SetParamStore(&store);
    testkit::PageBuilder pb;
    pb.Paper(0, kStackWidth, kStackRows * 4).Image(2, {51}, kStackWidth, kStackRows * 4).Conversion(0, {100}, 0);
    pb.OutGroup({100}, {0});
    page = pb.Build();
    if (set.SetPageInfo(&page.base, page.ImageCount(), page.images.data(), page.ConvCount(), page.convs.data()) != TROV_OK)
      return false;
    stage = std::make_unique<pipeline::StackedHalftoneStage>(1, 0);
    stage->SetParamStore(&store);
    stage->SetLogger(&log);
    stage->SetPageRecords(&set);
    if (stage->LoadModule() != TROV_OK || stage->StartJob() != TROV_OK || stage->StartPage(&set, 0) != TROV_OK)
      return false;
    band = testkit::MakeBand({{0, 0, kStackWidth, kStackRows}}, 4, 4);
    for (auto& pixels : band.pixels)
      for (size_t i = 0; i < pixels->size(); ++i) (*pixels)[i] = static_cast<uint8_t>(i * 29);
    return HandBand(set, band, areas, bitmaps);
  }
  bool RunBand() {
    // Each band starts the page again so the stand-in's rows run from the top.
    if (stage->ResetVPositions(1) != TROV_OK) return false;
    if (stage->DetectEdgeAndPrepare(1, areas, 1, bitmaps, set.imageNum, set.images.data(), 1, nullptr, 0) != TROV_OK)
      return false;
    return stage->ProcessBand() == TROV_OK && stage->GetBandResult().lineNum == kStackRows;
  }
};

void BM_StackedBand(benchmark::State& state) {
  StackedRig rig;
  if (!rig.Build(static_cast<int32_t>(state.range(0)))) {
    state.SkipWithError("stacked rig");
    return;
  }
  for (auto _ : state)
    if (!rig.RunBand()) {
      state.SkipWithError("band");
      break;
    }
  state.SetItemsProcessed(state.iterations() * kStackRows);
}
BENCHMARK(BM_StackedBand)->Arg(1)->Arg(8)->UseRealTime();

// Group split of both layers' planes (64 rows, 4 inks, 2-bit codes), bytes moved per second.
void BM_StackedSplitToGroups(benchmark::State& state) {
  StackedRig rig;
  if (!rig.Build(1) || !rig.RunBand()) {
    state.SkipWithError("stacked rig");
    return;
  }
  pipeline::HalftoneBandResult& result = rig.stage->GetBandResult();
  for (auto _ : state) {
    if (rig.stage->SplitToGroups(result) != TROV_OK) {
      state.SkipWithError("split");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 2 * 4 * kStackRows * ((kStackWidth + 3) / 4));
}
BENCHMARK(BM_StackedSplitToGroups);

void BM_StackedSplitMemcpy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(2 * 4 * kStackRows * ((kStackWidth + 3) / 4));
  std::vector<uint8_t> src(bytes, 0x33), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_StackedSplitMemcpy);

} // namespace

// Dot counting of a band's ink planes (4 inks x 256 lines x 4096 bytes) through the pixel
// tables, beside a memcpy of the same bytes.
#include "DotCounter.h"

namespace {

constexpr size_t kCountInks = 4, kCountLines = 256, kCountLineBytes = 4096;

std::vector<uint8_t> CountPlanes() {
  std::vector<uint8_t> planes(kCountInks * kCountLines * kCountLineBytes);
  uint32_t x = 12345;
  for (uint8_t& b : planes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  return planes;
}

template <int32_t Bits> void BM_DotCountBand(benchmark::State& state) {
  const std::vector<uint8_t> planes = CountPlanes();
  pipeline::DotCountState counting;
  std::array<int32_t, 256> map;
  map.fill(-1);
  for (int32_t i = 0; i < 4; ++i) map[static_cast<size_t>(i)] = i;
  std::vector<uint64_t> counts(kCountInks * 3, 0);
  counting.Setup(counts.data(), nullptr, Bits, map.data(), 4, nullptr);
  std::vector<const uint8_t*> lines(kCountLines);
  for (size_t l = 0; l < kCountLines; ++l) lines[l] = planes.data() + l * kCountLineBytes;
  const uint8_t ids[4] = {0, 1, 2, 3};
  for (auto _ : state) {
    counting.Counter()->CountLines(lines.data(), kCountLines, 4, ids, 1, kCountLineBytes,
                                   kCountLines * kCountLineBytes, counts.data());
    benchmark::DoNotOptimize(counts.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * planes.size()));
}
BENCHMARK_TEMPLATE(BM_DotCountBand, 1);
BENCHMARK_TEMPLATE(BM_DotCountBand, 2);

void BM_DotCountMemcpy(benchmark::State& state) {
  const std::vector<uint8_t> planes = CountPlanes();
  std::vector<uint8_t> copy(planes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), planes.data(), planes.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * planes.size()));
}
BENCHMARK(BM_DotCountMemcpy);

// The geometric blur on its four workers beside one plain loop over the same padded image (the
// per-pixel kernel sum as written), k = 3 and 7; pixels per second.
pipeline::EdgeImage BenchEdgeImage(int32_t w, int32_t h, int32_t ch) {
  pipeline::EdgeImage image;
  std::vector<int32_t> codes(static_cast<size_t>(ch), 0);
  image.Allocate(720, 720, w, h, ch, codes.data());
  uint32_t x = 1;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t i = 0; i < w * ch; ++i) image.Row(y)[i] = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  return image;
}

void BM_GeoEdgeBlur(benchmark::State& state) {
  const int32_t k = static_cast<int32_t>(state.range(0)), w = 1024, h = 256, ch = 4;
  pipeline::EdgeImage src = BenchEdgeImage(w, h, ch), padded, blurred;
  pipeline::GeoEdgeErode(src, padded, k, k);
  blurred.Allocate(720, 720, w, h, ch, src.codes.data());
  const std::vector<float> kernel = pipeline::GeoEdgeKernel(k, k, 1.5f);
  for (auto _ : state) pipeline::GeoEdgeBlur(padded, blurred, kernel.data(), k, k);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}
BENCHMARK(BM_GeoEdgeBlur)->Arg(3)->Arg(7)->UseRealTime();

void BM_GeoEdgeBlurPlainLoop(benchmark::State& state) {
  const int32_t k = static_cast<int32_t>(state.range(0)), w = 1024, h = 256, ch = 4;
  pipeline::EdgeImage src = BenchEdgeImage(w, h, ch), padded, blurred;
  pipeline::GeoEdgeErode(src, padded, k, k);
  blurred.Allocate(720, 720, w, h, ch, src.codes.data());
  const std::vector<float> kernel = pipeline::GeoEdgeKernel(k, k, 1.5f);
  for (auto _ : state) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        for (int32_t c = 0; c < ch; ++c) {
          float sum = 0.0f;
          for (int32_t r = 0; r < k; ++r)
            for (int32_t t = 0; t < k; ++t)
              sum += static_cast<float>(padded.Row(y + r)[(x + t) * ch + c]) * kernel[static_cast<size_t>(r * k + t)];
          blurred.Row(y)[x * ch + c] = static_cast<uint8_t>(sum + 0.5f);
        }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}
BENCHMARK(BM_GeoEdgeBlurPlainLoop)->Arg(3)->Arg(7)->UseRealTime();

// Colour edge detection of a 1024 x 256 CMYK band at 1 and 8 workers (the band in, its planes
// handed on), beside a plain copy of the same bytes; pixels per second.
void BM_ColorEdgeDetect(benchmark::State& state) {
  const int32_t w = 1024, h = 256, workers = static_cast<int32_t>(state.range(0));
  pipeline::EdgeImage band = BenchEdgeImage(w, h, 4);
  int32_t codes[4] = {4, 5, 6, 7};
  IMAGE_INFO record{720, 720, w, 1 << 20, 2, 4, codes, 4};
  const IMAGE_INFO* records = &record;
  pipeline::ColorEdgeDetector detector;
  detector.Setup(1, &records, nullptr);
  uint8_t* planes[4] = {band.Row(0), band.Row(0) + 1, band.Row(0) + 2, band.Row(0) + 3};
  int32_t top = 0;
  for (auto _ : state) {
    AreaInfo area{{0, top, w, top + h}, {0, top, w, top + h}};
    BandBmpInfo2 bitmap{planes, w * 4, 0};
    IMAGE_INFO image = record;
    TROV_RECT out{};
    detector.DetectEdge(&area, 1, 1, &bitmap, &image, workers, &out);
    top += h;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}
BENCHMARK(BM_ColorEdgeDetect)->Arg(1)->Arg(8)->UseRealTime();

void BM_ColorEdgeCopyMemcpy(benchmark::State& state) {
  const int32_t w = 1024, h = 256;
  std::vector<uint8_t> src(static_cast<size_t>(w * h * 4), 7), dst(static_cast<size_t>(w * h * 5));
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}
BENCHMARK(BM_ColorEdgeCopyMemcpy);

} // namespace

// Pass splitting: each output byte of a k-way split costs one or two table lookups; timed beside a
// memcpy of the same input bytes. The splitter's block conversion runs per line on its workers.
#include "PassSplitter.h"
#include "RasterPlaneRecords.h"

namespace {

std::vector<uint8_t> PatternLine(size_t bytes) {
  std::vector<uint8_t> line(bytes);
  for (size_t i = 0; i < bytes; ++i) line[i] = static_cast<uint8_t>(i * 37 + 11);
  return line;
}

void BM_PassConverterSplit(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  const int32_t bytes = 16384, pixels = bytes * 4;
  pipeline::PassConverter2Bit converter;
  converter.BuildTables();
  const std::vector<uint8_t> src = PatternLine(size_t(bytes) + 4);
  std::vector<uint8_t> dst(static_cast<size_t>(bytes) + 4);
  for (auto _ : state) {
    for (int p = 0; p < k; ++p) converter.Convert(k, p, src.data(), pixels, dst.data() + (bytes / k) * p);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_PassConverterSplit)->Arg(2)->Arg(3)->Arg(4);

void BM_PassConverterMemcpy(benchmark::State& state) {
  const size_t bytes = 16384;
  const std::vector<uint8_t> src = PatternLine(bytes);
  std::vector<uint8_t> dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_PassConverterMemcpy);

// A 64-line block of four inks at 1200 x 1200 dpi, 2 bits: 16 pass images.
void BM_PassSplitterBlock(benchmark::State& state) {
  const int32_t threads = static_cast<int32_t>(state.range(0));
  const int32_t lineBytes = 4096, lines = 64, inks = 4;
  const std::vector<uint8_t> band = PatternLine(size_t(lineBytes) * lines * inks);
  pipeline::PassSplitter splitter;
  splitter.Reset();
  splitter.SetBitDepth(2)->BuildTables();
  pipeline::PassBand in{16, inks, 1200, 1200, 2, band.data(), {0, 0, lineBytes * 4, lines}, lineBytes,
                        int64_t(lineBytes) * lines, threads, false};
  pipeline::PassOutput out;
  for (auto _ : state) {
    splitter.Process(in, &out);
    in.rect.y0 += lines;
    in.rect.y1 += lines;
    benchmark::DoNotOptimize(out.passes.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(band.size()));
}
BENCHMARK(BM_PassSplitterBlock)->Arg(1)->Arg(4)->UseRealTime();

// Type-6 plane repacking of a 2-bit line into its high and low plane words.
void BM_PlaneRepack(benchmark::State& state) {
  const int32_t bytes = 16384;
  const std::vector<uint8_t> line = PatternLine(size_t(bytes));
  pipeline::LinePlanes planes;
  for (auto _ : state) {
    pipeline::EncodeLinePlanes(line.data(), bytes, 2, planes);
    benchmark::DoNotOptimize(planes.first.data());
    benchmark::DoNotOptimize(planes.low.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_PlaneRepack);

} // namespace
// chartgen's full chart (43 conversions, 8 bands of 8 lines) through the exports on the real
// modules of the sample set, at HT_ThreadNum 1 and 8: the time from instance creation to the
// started page (the halftone instances are made there), bands per second and peak memory.
#if defined(MKSAMPLES_PATH) && defined(DOTSCREEN64_PATH)
#include <sys/resource.h>

#include <chrono>
#include <filesystem>

#include "JobControllerInterface.h"
#include "OutputStageBase.h"
#include "PipelineInstance.h"
#include "TrovApi.h"
#include "TrovCreate.h"
#include "platform/Process.h"

namespace {

int32_t CountingSpool(void* bytes, const void*, uint32_t size, int32_t) {
  *static_cast<uint64_t*>(bytes) += size;
  return 1;
}

const testkit::TempDir& RealSampleSet() {
  static const testkit::TempDir dir;
  static const bool made = [] {
    if (platform::RunProgram(MKSAMPLES_PATH, {dir.Path()}, dir.Path()).exitCode != 0) return false;
    const std::pair<const char*, const char*> modules[] = {
        {DOTSCREEN64_PATH, "dotscreen64.so"}, {PASSWEAVE64_PATH, "passweave64.so"}, {INKMETER_PATH, "libinkmeter.so"}};
    for (const auto& [from, to] : modules) std::filesystem::copy_file(from, dir.File(to));
    return true;
  }();
  (void)made;
  return dir;
}

void BM_RealFullChart(benchmark::State& state) {
  const testkit::TempDir& dir = RealSampleSet();
  const std::string ini = dir.File("bandpipe64.ini");
  testkit::ChartShape shape;
  shape.resX = shape.resY = 720;
  testkit::Page page = testkit::MakeChartPage(shape);
  std::vector<testkit::Band> bands;
  for (int32_t top = 0; top < shape.height; top += 8) bands.push_back(testkit::MakeChartBand(shape, top, top + 8));
  for (testkit::Band& band : bands)
    for (size_t i = 0; i < band.pixels.front()->size(); ++i) (*band.pixels.front())[i] = static_cast<uint8_t>(i * 37);
  const pipeline::DiagFolders folders{dir.File("no-trace"), dir.File("no-dump")};
  double startSeconds = 0, bandSeconds = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    TROV_HANDLE handle = nullptr;
    if (pipeline::TrovCreate(&handle, ini.c_str(), 1, true, reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&CountingSpool), &bytes,
                             pipeline::LibraryInstanceHooks(), folders) != TROV_OK) {
      state.SkipWithError("instance creation failed");
      break;
    }
    auto& instance = *static_cast<pipeline::PipelineInstance*>(handle);
    const int32_t threads = static_cast<int32_t>(state.range(0)), limit = 200;
    instance.Store().SetValue(paramid::kHtThreadNum, &threads, 1, true);
    for (int32_t id : {278, 279, 281, 282, 283}) instance.Store().SetValue(id, &limit, 1, true);
    bool ok = TROV_StartJob(handle) == TROV_OK && TROV_StartPage(handle, &page.base, page.ImageCount(), page.images.data(),
                                                                   page.ConvCount(), page.convs.data()) == TROV_OK;
    const auto t1 = Clock::now();
    for (size_t b = 0; ok && b < bands.size(); ++b)
      ok = TROV_BandOut2(handle, bands[b].AreaCount(), bands[b].areas.data(), bands[b].BitmapCount(),
                         bands[b].bitmaps2.data(), b + 1 == bands.size()) == TROV_OK;
    ok = ok && TROV_EndPage(handle, 1) == TROV_OK;
    const auto t2 = Clock::now();
    ok = ok && TROV_EndJob(handle) == TROV_OK;
    TROV_DeleteInstance(handle);
    if (!ok) {
      state.SkipWithError("the page failed");
      break;
    }
    startSeconds += std::chrono::duration<double>(t1 - t0).count();
    bandSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["start_ms"] = n > 0 ? 1000.0 * startSeconds / n : 0;
  // One halftone instance per conversion and worker.
  state.counters["ms_per_instance"] =
      n > 0 ? 1000.0 * startSeconds / n / (static_cast<double>(page.ConvCount()) * static_cast<double>(state.range(0))) : 0;
  state.counters["bands_per_s"] = bandSeconds > 0 ? n * static_cast<double>(bands.size()) / bandSeconds : 0;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["maxrss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_RealFullChart)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One stacked band (value 1610 = 2, the sample's stacked print mode) through the stacked stage on
// the real dotscreen64: a chart page of two patches (four conversions), 64 rows, at HT_ThreadNum
// 1 and 8; rows per second. The page starts once; each band starts the rows from the top again.
constexpr int32_t kRealStackedMode = 6, kRealStackedRows = 64;

struct RealStackedRig {
  TROV_HANDLE handle = nullptr;
  uint64_t bytes = 0;
  pipeline::CPRTInfoSet set;
  testkit::ChartShape shape;
  testkit::Page page;
  testkit::Band band;
  AreaInfo* areas = nullptr;
  BandBmpInfo2* bitmaps = nullptr;
  std::unique_ptr<pipeline::StackedHalftoneStage> stage;

  ~RealStackedRig() {
    if (stage != nullptr) {
      stage->EndJob();
      stage->ReleaseAll();
    }
    stage.reset();
    if (handle != nullptr) TROV_DeleteInstance(handle);
  }
  bool Build(int32_t threads) {
    const testkit::TempDir& dir = RealSampleSet();
    const std::string ini = dir.File("bandpipe64.ini");
    if (pipeline::TrovCreate(&handle, ini.c_str(), 1, true, reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&CountingSpool), &bytes,
                             pipeline::LibraryInstanceHooks(), {dir.File("no-trace"), dir.File("no-dump")}) != TROV_OK)
      return false;
    auto& instance = *static_cast<pipeline::PipelineInstance*>(handle);
    pipeline::ParamStore& store = instance.Store();
    const int32_t mode = kRealStackedMode, limit = 200;
    if (store.SetValue(paramid::kPrintModeIndex, &mode, 1, true) != TROV_OK ||
        store.SetValue(paramid::kHtThreadNum, &threads, 1, true) != TROV_OK)
      return false;
    for (int32_t id : {278, 279, 281, 282, 283}) store.SetValue(id, &limit, 1, true);
    shape.resX = shape.resY = 720;
    shape.patches = 2;
    shape.height = kRealStackedRows;
    page = testkit::MakeChartPage(shape);
    set.SetParamStore(&store);
    set.SetSpoolType(1);
    if (set.SetPageInfo(&page.base, page.ImageCount(), page.images.data(), page.ConvCount(), page.convs.data()) != TROV_OK)
      return false;
    stage = std::make_unique<pipeline::StackedHalftoneStage>(1, 0);
    stage->SetParamStore(&store);
    stage->SetLogger(&instance.Log());
    stage->SetPageRecords(&set);
    if (stage->LoadModule() != TROV_OK || stage->StartJob() != TROV_OK || stage->StartPage(&set, 0) != TROV_OK ||
        stage->StackCount() != 2)
      return false;
    band = testkit::MakeChartBand(shape, 0, kRealStackedRows);
    std::vector<uint8_t>& pixels = *band.pixels.front();
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + i / 4096);
    return HandBand(set, band, areas, bitmaps);
  }
  bool RunBand() {
    const int32_t convs = page.ConvCount();
    if (stage->ResetVPositions(convs) != TROV_OK) return false;
    if (stage->DetectEdgeAndPrepare(band.AreaCount(), areas, band.BitmapCount(), bitmaps, set.imageNum,
                                    set.images.data(), convs, nullptr, 0) != TROV_OK)
      return false;
    return stage->ProcessBand() == TROV_OK && stage->GetBandResult().lineNum > 0;
  }
};

void BM_StackedBandRealModule(benchmark::State& state) {
  RealStackedRig rig;
  if (!rig.Build(static_cast<int32_t>(state.range(0)))) {
    state.SkipWithError("stacked rig on the real dotscreen64");
    return;
  }
  int64_t rows = 0;
  for (auto _ : state) {
    if (!rig.RunBand()) {
      state.SkipWithError("band");
      break;
    }
    rows += rig.stage->GetBandResult().lineNum;
  }
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  state.counters["lines_per_band"] = state.iterations() > 0 ? static_cast<double>(rows) / state.iterations() : 0;
}
BENCHMARK(BM_StackedBandRealModule)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
#endif
