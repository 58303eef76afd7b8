// The sample's calibration print mode through dotscreen64.so: its block-coded link (value 1612)
// converts the listed LUT container, and a band halftones as the engine does on the container that
// the converter makes from the unpacked link by hand.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <random>

#include "SampleCalibrationLink.h"
#include "SampleConversion.h"
#include "color/ColorConverter.h"
#include "common/BlockCodec.h"

namespace dotscreentest {
namespace {

using Bytes = std::vector<uint8_t>;
using BandRows = std::vector<std::vector<uint8_t>>;

// The band height and row size used for both the library's band and the reference engine's, so the
// two results can be compared row by row. A row holds two bits per pixel rounded up to whole
// bytes: a width of 5 would need 10 bits, and (10 + 7) / 8 gives 2 bytes.
constexpr int32_t kCalibBandRows = 2;
constexpr int32_t kCalibRowBytes = (2 * kSampleWidth + 7) / 8;

// Returns a copy of the first resource with the container's id, or an empty vector when the list
// has none.
Bytes SampleLutContainer() {
  for (auto& [id, bytes] : testkit::SampleHalftoneResources())
    if (id == testkit::SampleIds::kLutContainer) return bytes;
  return {};
}

// Gives an empty result both when unpacking fails and when the block turns out not to have been
// packed. The test relies on this: a non-empty profile proves that the link really was
// block-coded.
Bytes Unpacked(const Bytes& block) {
  auto work = std::make_unique<blockcodec::BlockUnpackWork>();
  const uint8_t* plain = nullptr;
  if (blockcodec::UnpackBlock(work.get(), block.data(), block.size(), &plain) != blockcodec::kUnpackOk ||
      work->wasPacked != 1)
    return {};
  // Copied out because the work area is freed on return.
  return Bytes(plain, plain + work->unpackedSize);
}

// The profile route on the sample container with the plain link as option table data.
Bytes ConvertedByHand(const Bytes& container, const Bytes& profile) {
  // The order matters: the table must be in place before the build, and the build must succeed
  // before the converted bytes are fetched. A failure at one of these steps ends the chain and
  // leaves the result empty.
  color::ColorConverter* converter = nullptr;
  if (color::CreateColorConverter(&converter, int32_t(container.size()), container.data(), nullptr) != color::CNV_OK)
    return {};
  Bytes out;
  // The converted item is read twice: with a null buffer to learn its size, then into a buffer of
  // that size.
  uint32_t size = 0;
  if (color::CcSetItem(converter, color::CNV_ITEM_TABLE, 0, int32_t(profile.size()), profile.data()) == color::CNV_OK &&
      color::CcBuild(converter, color::kBuildProfileRoute) == color::CNV_OK &&
      color::CcGetItem(converter, color::CNV_ITEM_CONVERTED, &size, nullptr) == color::CNV_OK) {
    out.resize(size);
    // Clearing keeps a failed second read from passing as a container full of zeros.
    if (color::CcGetItem(converter, color::CNV_ITEM_CONVERTED, &size, out.data()) != color::CNV_OK) out.clear();
  }
  color::DestroyColorConverter(&converter);
  return out;
}

// Owns the loaded library and closes it once, hence no copying: two owners would close the same
// handle. Controllers made by Halftone are terminated before it returns, so none outlives the
// library.
class Dotscreen64 {
public:
  Dotscreen64() : handle_(dlopen(DOTSCREEN64_PATH, RTLD_NOW | RTLD_LOCAL)) {}
  ~Dotscreen64() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  Dotscreen64(const Dotscreen64&) = delete;
  Dotscreen64& operator=(const Dotscreen64&) = delete;
  bool Loaded() const { return handle_ != nullptr; }
  // A name the library does not export gives a null pointer, and the callers here call the result
  // unchecked. Check Loaded first.
  template <typename Fn> Fn* Get(const char* name) const { return reinterpret_cast<Fn*>(dlsym(handle_, name)); }

  // One band of interleaved CMYK rows, halftoned by a fresh handle: rows x inks output rows.
  BandRows Halftone(SampleConversion& sample, std::vector<uint8_t> pixels) {
    // Stays empty when initialisation, a later call or the line count fails, so callers detect
    // failure by the number of rows.
    BandRows rows;
    void* h = nullptr;
    if (Get<HTIF_InitializeFn>("HTIF_Initialize")(&h, sample.Param()) != 0u) return rows;
    HTIF_DO_PARAM param{};
    // Channels are interleaved, so channel c starts at byte c and its next pixel lies four bytes
    // on.
    for (int32_t c = 0; c < 4; ++c) param.inputData[c] = pixels.data() + c;
    param.inputChNum = 4;
    param.bpl = param.h_data_size = kSampleWidth * 4;
    param.width = kSampleWidth;
    param.height = kCalibBandRows;
    param.yExpand = 100;
    param.clipRect[2] = kSampleWidth;
    param.clipRect[3] = kCalibBandRows;
    // The non-zero fill makes output bytes that were not written show up in the comparison instead
    // of passing as blank paper.
    std::vector<uint8_t> buffer(4 * kCalibBandRows * kCalibRowBytes, 0xCC);
    HTIF_DO_OUTPUT out{};
    out.outputData = buffer.data();
    out.bufferHeight = kCalibBandRows;
    if (Get<HTIF_StartPageFn>("HTIF_StartPage")(h, nullptr) == 0u &&
        Get<HTIF_SetVPositionFn>("HTIF_SetVPosition")(h, 0) == 0u &&
        Get<HTIF_DoHalftoneFn>("HTIF_DoHalftone")(h, &param, &out) == 0u && out.outputLineNum == kCalibBandRows)
      for (int32_t r = 0; r < kCalibBandRows; ++r)
        for (int32_t j = 0; j < 4; ++j) {
          // Inks lie inkOffset bytes apart and rows kCalibRowBytes apart within an ink. Ink 1 of
          // row 1 therefore starts at inkOffset + kCalibRowBytes. The result runs through the four
          // inks of row 0, then those of row 1.
          const uint8_t* row = buffer.data() + j * out.inkOffset + r * kCalibRowBytes;
          rows.emplace_back(row, row + kCalibRowBytes);
        }
    Get<HTIF_EndPageFn>("HTIF_EndPage")(h);
    Get<HTIF_TerminateFn>("HTIF_Terminate")(h);
    return rows;
  }

private:
  void* handle_;
};

TEST(CalibrationModeBand, ABandOfTheCalibrationModeConvertsThroughItsCodedLink) {
  Dotscreen64 lib;
  ASSERT_TRUE(lib.Loaded()) << dlerror();
  const Bytes link = samples::CalibrationLinkBlock();
  const Bytes profile = Unpacked(link);
  ASSERT_FALSE(profile.empty()) << "the sample stores its link block-coded";
  const Bytes converted = ConvertedByHand(SampleLutContainer(), profile);
  ASSERT_FALSE(converted.empty());

  // The fixed seed gives the same pixels on each run, so a mismatch can be reproduced.
  std::mt19937 random(11);
  std::vector<uint8_t> pixels(kCalibBandRows * kSampleWidth * 4);
  for (auto& v : pixels) v = static_cast<uint8_t>(random());
  BandRows pixelRows;
  for (int32_t r = 0; r < kCalibBandRows; ++r)
    pixelRows.emplace_back(pixels.begin() + r * kSampleWidth * 4, pixels.begin() + (r + 1) * kSampleWidth * 4);

  // The calibration mode's values: the link, its check against the media profile passed, and the
  // sample container listed for conversion.
  SampleConversion calibrated;
  calibrated.Store().Bytes(1612, link);
  calibrated.Store().Int(1623, 1);
  calibrated.Store().Ints(1616, {int32_t(testkit::SampleIds::kLutContainer)});
  const BandRows got = lib.Halftone(calibrated, pixels);
  // Two rows of four inks make 8; a failed call inside Halftone would give 0.
  ASSERT_EQ(got.size(), size_t{4 * kCalibBandRows});

  // The reference engine gets the container converted by hand in place of the sample's, so it
  // needs no link of its own.
  ReferenceEngine linked({{testkit::SampleIds::kLutContainer, converted}});
  ASSERT_TRUE(linked.Started());
  const BandRows expected = linked.Halftone(pixelRows, 0, kCalibRowBytes);
  ASSERT_EQ(linked.status, 0);
  EXPECT_EQ(got, expected);

  // Not the unconverted band: the link took ink off.
  ReferenceEngine plain;
  ASSERT_TRUE(plain.Started());
  EXPECT_NE(got, plain.Halftone(pixelRows, 0, kCalibRowBytes));
  // The control: without the calibration values the library must match the unconverted reference,
  // which ties the difference above to the link.
  SampleConversion uncalibrated;
  EXPECT_EQ(lib.Halftone(uncalibrated, pixels), plain.Halftone(pixelRows, 0, kCalibRowBytes));
}

} // namespace
} // namespace dotscreentest
