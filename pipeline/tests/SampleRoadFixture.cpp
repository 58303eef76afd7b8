#include "SampleRoadFixture.h"

#include <algorithm>
#include <filesystem>

#include "CommandResource.h"
#include "SpoolerSink.h"
#include "ValueCallbacks.h"
#include "testkit/SampleWhiteInk.h"

namespace pipeline::test {

namespace fs = std::filesystem;

SampleModules RealModules() { return {DOTSCREEN64_PATH, PASSWEAVE64_PATH, INKMETER_PATH, false}; }
SampleModules FakeHalftone() { return {FAKE_DOTSCREEN64_PATH, PASSWEAVE64_PATH, FAKE_INKMETER_PATH, true}; }

void CopySampleSet(const testkit::TempDir& dir, const SampleModules& modules) {
  for (const char* name : {"pmi.tdf", "weave.bin", "commands.res", "halftone.tdf", "inkmeter.res", "bandpipe64.ini"})
    fs::copy_file(fs::path(SAMPLE_SET_DIR) / name, dir.File(name));
  const std::pair<const char*, const char*> copies[] = {
      {modules.dotscreen, "dotscreen64.so"}, {modules.passweave, "passweave64.so"}, {modules.inkmeter, "libinkmeter.so"}};
  for (const auto& [from, to] : copies) fs::copy_file(from, dir.File(to));
}

void SampleRoadFixture::TearDown() { DeleteLibrary(); }

void SampleRoadFixture::UseSampleSet(const SampleModules& modules, uint32_t traceBits) {
  TraceTo(traceBits);
  CopySampleSet(dir_, modules);
  ini_ = dir_.File("bandpipe64.ini");
  if (modules.fakeHalftone) {
    // The instance loads this same copy; the fake consumes slices as dotscreen64 does.
    halftone_ = std::make_unique<testkit::FakeModule>(dir_.File("dotscreen64.so"));
    halftone_->SetSetting("stepRows", 2);
    halftone_->SetSetting("followOffset", 1);
    // dotscreen64 prints white with the engine's white ink: the white nozzle row's code.
    halftone_->SetSetting("orderCode", samples::kWhiteInkCode);
    halftone_->SetSetting("orderByte", testkit::kSampleWhiteInk);
  }
}

uint32_t SampleRoadFixture::CreateLibrary(int32_t spoolType, const InstanceHooks& hooks) {
  auto spool = spoolType == 1 ? reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&testkit::RecordingSpool::Extended)
                              : reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&testkit::RecordingSpool::Plain);
  return TrovCreate(&handle_, ini_.c_str(), spoolType, true, spool, &spool_, hooks, Folders());
}

uint32_t SampleRoadFixture::SelectPrintMode(int32_t mode) { return TROV_SetValue(handle_, kPublicPrintMode, &mode, 1); }

void SampleRoadFixture::OpenJob(int32_t spoolType, int32_t mode) {
  ASSERT_EQ(CreateLibrary(spoolType), TROV_OK) << TraceFile("ErrStrInfo.log");
  ASSERT_EQ(SelectPrintMode(mode), TROV_OK) << Details();
  ASSERT_EQ(TROV_StartJob(handle_), TROV_OK) << Details();
}

void SampleRoadFixture::DeleteLibrary() {
  if (handle_ != nullptr) TROV_DeleteInstance(handle_);
  handle_ = nullptr;
}

void SampleRoadFixture::Bands(int32_t width, int32_t height, int32_t rows,
                              const std::function<void(testkit::Band&, int32_t)>& fill) {
  for (int32_t top = 0; top < height; top += rows) {
    const int32_t bottom = std::min(top + rows, height);
    testkit::Band band = testkit::MakeBand({{0, top, width, bottom}}, 4, 4);
    if (fill) fill(band, top);
    ASSERT_EQ(TROV_BandOut2(handle_, band.AreaCount(), band.areas.data(), band.BitmapCount(), band.bitmaps2.data(),
                            bottom == height),
              TROV_OK)
        << Details();
  }
}

namespace {

// The white and the CMYK image of the layer pages, each converted as the groups give: a white
// group takes the white image, a colour group the CMYK one; colour reproduction (4), whose rows
// stacked layers have too.
testkit::Page LayerPage(std::initializer_list<bool> whiteGroups) {
  testkit::PageBuilder b;
  b.Paper(0, 100, 100)
      .Image(3, {samples::kWhiteInkCode}, 100, 64, 720, 720, 1)
      .Image(2, {51}, 100, 64, 720, 720, 4);
  for (bool white : whiteGroups) b.Conversion(white ? 0 : 1, {100}, 4);
  int32_t conv = 0;
  for (bool white : whiteGroups) b.OutGroup({white ? samples::kWhiteInkCode : 101}, {conv++});
  return b.Build();
}

} // namespace

testkit::Page SampleRoadFixture::WhiteUnderColourPage() { return LayerPage({true, false}); }
testkit::Page SampleRoadFixture::ColourWhiteColourPage() { return LayerPage({false, true, false}); }

void SampleRoadFixture::LayerBands(bool whiteInked) {
  for (int32_t top : {0, 32}) {
    testkit::Band band = testkit::MakeBand({{0, top, 100, top + 32}, {0, top, 100, top + 32}}, 4, 4);
    for (size_t p = whiteInked ? 0 : 1; p < band.pixels.size(); ++p) {
      auto& pixels = band.pixels[p];
      for (size_t i = 0; i < pixels->size(); ++i) (*pixels)[i] = (i % 400) < 200 ? 0x40 : 0;
    }
    ASSERT_EQ(TROV_BandOut2(handle_, band.AreaCount(), band.areas.data(), band.BitmapCount(), band.bitmaps2.data(),
                            top == 32),
              TROV_OK)
        << Details();
  }
}

std::vector<uint8_t> CommandGroupBytes(const std::string& resource, PipelineInstance& instance,
                                       std::initializer_list<int32_t> groups) {
  struct Collect final : SpoolSink {
    int32_t Send(const uint8_t* data, int32_t size) override {
      bytes.insert(bytes.end(), data, data + size);
      return 1;
    }
    std::vector<uint8_t> bytes;
  } sink;
  CommandResource loaded;
  EXPECT_TRUE(loaded.Load(resource.c_str(), instance.Store().Table(), &GetValueFunc));
  for (int32_t g : groups) EXPECT_EQ(loaded.Send(g, sink), TROV_OK) << g;
  return sink.bytes;
}

std::vector<uint8_t> SampleRoadFixture::GroupBytes(std::initializer_list<int32_t> groups) {
  return CommandGroupBytes(dir_.File("commands.res"), Instance(), groups);
}

std::vector<uint8_t> SampleRoadFixture::Between(std::initializer_list<int32_t> head, std::initializer_list<int32_t> tail) {
  const std::vector<uint8_t> stream = spool_.Bytes();
  const std::vector<uint8_t> before = GroupBytes(head), after = GroupBytes(tail);
  EXPECT_GT(stream.size(), before.size() + after.size());
  if (stream.size() <= before.size() + after.size()) return {};
  EXPECT_TRUE(std::equal(before.begin(), before.end(), stream.begin()));
  EXPECT_TRUE(std::equal(after.rbegin(), after.rend(), stream.rbegin()));
  return {stream.begin() + static_cast<std::ptrdiff_t>(before.size()),
          stream.end() - static_cast<std::ptrdiff_t>(after.size())};
}

testkit::RasterStreamDecodeResult SampleRoadFixture::DecodeWeave() {
  const std::vector<uint8_t> raster = Between(kHeadGroups, kTailGroups);
  testkit::RasterStreamDecodeResult decoded = testkit::RasterStreamDecoder().Decode(raster);
  EXPECT_TRUE(decoded.Ok()) << testkit::RasterStreamMessage(decoded.error) << " at " << decoded.errorOffset;
  return decoded;
}

size_t SampleRoadFixture::RasterBlocks(const testkit::RasterStreamDecodeResult& decoded) {
  size_t blocks = 0;
  for (const auto& c : decoded.commands) blocks += c.kind == testkit::RasterCommandKind::kRasterData;
  return blocks;
}

std::vector<uint8_t> SampleRoadFixture::RecordBlocks() const {
  std::vector<uint8_t> records;
  for (const auto& block : spool_.Blocks()) {
    const auto& b = block.bytes;
    if (b.size() >= 12 && (b[0] == 0x01 || b[0] == 0x02) && (b[1] == 0x01 || b[1] == 0x02 || b[1] == 0x04) &&
        b[2] == 0 && b[3] == 0)
      records.insert(records.end(), b.begin(), b.end());
  }
  return records;
}

} // namespace pipeline::test
