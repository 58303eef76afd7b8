// The stacked stage on the real dotscreen64 with the sample printer's stacked print mode: the
// command-language pass merges the SLUT packages the halftone engine writes for each layer and
// the base into value 2340, block for block as the merge rules place them (read back with the
// testkit's package reader, not the stage's scan).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "CPRTInfoSet.h"
#include "HtifInterface.h"
#include "InstanceFixture.h"
#include "SlutPackageMerge.h"
#include "StackedHalftoneStage.h"
#include "ParamTable.h"
#include "SampleWriters.h"
#include "TrovParamIds.h"
#include "testkit/PageBuilder.h"
#include "testkit/SlutReader.h"

namespace pipeline::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kStackedMode = 6; // the sample set's stacked print mode (value 1610 = 2)
constexpr int32_t kLayers = 2;

int32_t CountingSpool(void* bytes, const void*, uint32_t size, int32_t) {
  *static_cast<uint64_t*>(bytes) += size;
  return 1;
}

class StackedRealModule : public InstanceFixture {
protected:
  void SetUp() override {
    TraceTo(0);
    fs::copy(SAMPLE_SET_DIR, dir_.Path(), fs::copy_options::recursive);
    const std::pair<const char*, const char*> modules[] = {
        {DOTSCREEN64_PATH, "dotscreen64.so"}, {PASSWEAVE64_PATH, "passweave64.so"}, {INKMETER_PATH, "libinkmeter.so"}};
    for (const auto& [from, to] : modules) fs::copy_file(from, dir_.File(to));
    // The sample's print-mode file declares no value 2340; the merged package needs a place.
    std::string error;
    ASSERT_TRUE(samples::WritePrimaryPmi(dir_.Path(), error, [](testkit::PmiBuilder& b) {
      testkit::PmiDeclaration merged = testkit::PmiDeclaration::Int32Array(kMergedSlutValue, "SLUT_MERGED", {});
      merged.typeCode = kParamUint8Array;
      merged.allowEmpty = 1;
      b.Declare(merged);
    })) << error;
    const std::string ini = dir_.File("bandpipe64.ini");
    ASSERT_EQ(TrovCreate(&handle_, ini.c_str(), 1, true, reinterpret_cast<TROV_ANY_SPOOL_FUNC>(&CountingSpool), &bytes_,
                         LibraryInstanceHooks(), Folders()),
              TROV_OK);
    const int32_t mode = kStackedMode, limit = 200;
    ASSERT_EQ(Instance().Store().SetValue(paramid::kPrintModeIndex, &mode, 1, true), TROV_OK);
    for (int32_t id : {278, 279, 281, 282, 283}) Instance().Store().SetValue(id, &limit, 1, true);
    records_.SetParamStore(&Instance().Store());
  }
  void TearDown() override {
    if (stage_ != nullptr) {
      stage_->EndJob();
      stage_->ReleaseAll();
    }
    stage_.reset();
    InstanceFixture::TearDown();
  }
  // A stage of the given flags over the instance's store, its page started.
  TrovResult StartStage(uint8_t a, uint8_t b, int32_t spoolType) {
    records_.SetSpoolType(spoolType);
    testkit::ChartShape shape;
    shape.resX = shape.resY = 720;
    shape.patches = 1;
    page_ = testkit::MakeChartPage(shape);
    if (TrovResult r = records_.SetPageInfo(&page_.base, page_.ImageCount(), page_.images.data(), page_.ConvCount(),
                                            page_.convs.data());
        r != TROV_OK)
      return r;
    stage_ = std::make_unique<StackedHalftoneStage>(a, b);
    stage_->SetParamStore(&Instance().Store());
    stage_->SetLogger(&Instance().Log());
    stage_->SetPageRecords(&records_);
    if (TrovResult r = stage_->LoadModule(); r != TROV_OK) return r;
    if (TrovResult r = stage_->StartJob(); r != TROV_OK) return r;
    return stage_->StartPage(&records_, 0);
  }

  uint64_t bytes_ = 0;
  CPRTInfoSet records_;
  testkit::Page page_;
  std::unique_ptr<StackedHalftoneStage> stage_;
};

// The package an instance of the loaded module gives.
Bytes PackageOf(void* library, void* handle) {
  auto* get = reinterpret_cast<HTIF_GetSlutFn*>(dlsym(library, "HTIF_GetSlut"));
  uint32_t size = 0;
  void* data = nullptr;
  if (get == nullptr || handle == nullptr || get(handle, &size, &data) != TROV_OK || data == nullptr) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return Bytes(bytes, bytes + size);
}

// Offset and whole length of the first block with the tag; -1 when none.
std::pair<int64_t, int64_t> FirstBlock(const testkit::SlutReadResult& read, uint32_t tag) {
  for (const testkit::SlutBlock& b : read.blocks)
    if (b.tag == tag) return {static_cast<int64_t>(b.payload) - 8, 8 + static_cast<int64_t>(b.length)};
  return {-1, 0};
}

TEST_F(StackedRealModule, TheEngineTwoPassMergesTheEnginesPackagesIntoValue2340) {
  // Command-language flags without value 1295: the engine-2 instances stay for the page.
  ASSERT_EQ(StartStage(0, 1, 5), TROV_OK) << Instance().Log().LastErrorText();
  ASSERT_EQ(stage_->StackCount(), kLayers);
  void* library = dlopen(dir_.File("dotscreen64.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << "the stage's module";
  std::vector<Bytes> packages;
  std::vector<testkit::SlutReadResult> reads;
  for (int32_t k = 0; k <= kLayers; ++k) {
    SCOPED_TRACE(k);
    packages.push_back(PackageOf(library, stage_->Handle(0, 0, k)));
    reads.push_back(testkit::ReadSlutPackage(packages.back()));
    ASSERT_TRUE(reads.back().ok) << reads.back().error;
    ASSERT_GE(FirstBlock(reads.back(), kSlutDitherTag).first, 0) << "a dither record";
  }
  dlclose(library);

  // The base's blocks before its dither record, each layer's record retagged 0x40010 + layer,
  // the base's blocks after its record; the count block's fifth payload byte is the layer count.
  const Bytes& base = packages[kLayers];
  const auto [record, length] = FirstBlock(reads[kLayers], kSlutDitherTag);
  Bytes expected(base.begin(), base.begin() + record);
  for (int32_t k = 0; k < kLayers; ++k) {
    const auto [at, size] = FirstBlock(reads[static_cast<size_t>(k)], kSlutDitherTag);
    Bytes block(packages[static_cast<size_t>(k)].begin() + at, packages[static_cast<size_t>(k)].begin() + at + size);
    block[0] = static_cast<uint8_t>(0x10 + k);
    expected.insert(expected.end(), block.begin(), block.end());
  }
  expected.insert(expected.end(), base.begin() + record + length, base.end());
  const auto count = FirstBlock(reads[kLayers], kSlutCountTag);
  if (count.first >= 0 && count.first < record) expected[static_cast<size_t>(count.first + 8 + 4)] = kLayers;

  int32_t stored = 0;
  ASSERT_EQ(Instance().Store().GetValueCount(kMergedSlutValue, &stored, false), TROV_OK);
  Bytes merged(static_cast<size_t>(stored));
  ASSERT_EQ(Instance().Store().GetValues(kMergedSlutValue, merged.data(), &stored, false), TROV_OK);
  EXPECT_EQ(merged.size(), expected.size());
  EXPECT_TRUE(merged == expected);
  // The merged blocks still read as a package up to its end block; the CRC slot keeps the base's
  // sum, which the merge does not compute again.
  const testkit::SlutReadResult read = testkit::ReadSlutPackage(merged);
  EXPECT_TRUE(read.ok || read.error == "CRC mismatch") << read.error;
  EXPECT_EQ(read.blocks.size(), reads[kLayers].blocks.size() + kLayers - 1);
}

} // namespace
} // namespace pipeline::test
