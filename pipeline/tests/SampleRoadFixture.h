#pragma once
// Pages of the sample printer through the exports: the sample set mksamples writes (made once a
// build, copied into each test's folder without its chart images) with the real modules or the
// fakes beside it, the library's own controllers and a recording spool function.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "JobControllerInterface.h"
#include "PageInstanceFixture.h"
#include "testkit/FakeModules.h"
#include "testkit/RasterStreamDecoder.h"
#include "testkit/RecordingSpool.h"

namespace pipeline::test {

// The modules copied beside the set, as the settings file names them.
struct SampleModules {
  const char* dotscreen;
  const char* passweave;
  const char* inkmeter;
  bool fakeHalftone;
};
// dotscreen64, passweave64 and libinkmeter as built.
SampleModules RealModules();
// The recording fakes of dotscreen64 and libinkmeter beside the real passweave64.
SampleModules FakeHalftone();

// The sample set's resources (without the chart images) and the modules given in dir.
void CopySampleSet(const testkit::TempDir& dir, const SampleModules& modules);

// The bytes the command resource file sends for the groups over the instance's values.
std::vector<uint8_t> CommandGroupBytes(const std::string& resource, PipelineInstance& instance,
                                       std::initializer_list<int32_t> groups);

// The public id of the print mode (internal 258).
inline constexpr int32_t kPublicPrintMode = 102;
// The job and page groups of the command resource before and after a page's printer data.
inline constexpr std::initializer_list<int32_t> kHeadGroups = {0, 2, 3, 4, 14};
inline constexpr std::initializer_list<int32_t> kTailGroups = {7, 8, 9};

class SampleRoadFixture : public PageInstanceFixture {
protected:
  void TearDown() override;
  // The sample set in the test's folder with the modules given, diagnostics under the bits
  // given. With the fake halftone, halftone_ steps through slices as dotscreen64 does.
  void UseSampleSet(const SampleModules& modules, uint32_t traceBits = 0);
  // An instance over the library's own controllers; spool type 1 takes the extended function.
  uint32_t CreateLibrary(int32_t spoolType, const InstanceHooks& hooks = LibraryInstanceHooks());
  // Through the export, as a caller chooses a mode.
  uint32_t SelectPrintMode(int32_t mode);
  // An instance of the spool type in the print mode given, with its job started.
  void OpenJob(int32_t spoolType, int32_t mode);
  void DeleteLibrary();
  // Bands of `rows` lines of one CMYK area over the page's width and height (the last one shorter),
  // each given to fill before it goes out.
  void Bands(int32_t width, int32_t height, int32_t rows,
             const std::function<void(testkit::Band&, int32_t top)>& fill = {});
  // White multi-layer pages of the white-layer mode, 100 x 64 at 720 dpi: a white ink-direct image
  // and a CMYK one, whose conversions name every ink (the fake dotscreen64 reports the first
  // conversion's inks as the module's ink order). White under colour: groups white, colour (layer
  // mode 2); colour, white, colour over the one CMYK image: layer mode 4.
  static testkit::Page WhiteUnderColourPage();
  static testkit::Page ColourWhiteColourPage();
  // Two bands of 32 lines of the two images, colour (and white) on the left half only.
  // The layer pages' two bands; with whiteInked false the white image is blank.
  void LayerBands(bool whiteInked = true);
  // The bytes the sample's command resource sends for the groups over the instance's values.
  std::vector<uint8_t> GroupBytes(std::initializer_list<int32_t> groups);
  // What the spool function received between the groups given, which must frame it.
  std::vector<uint8_t> Between(std::initializer_list<int32_t> head, std::initializer_list<int32_t> tail);
  // passweave64's printer commands between the job and page groups, decoded (checked to decode).
  testkit::RasterStreamDecodeResult DecodeWeave();
  static size_t RasterBlocks(const testkit::RasterStreamDecodeResult& decoded);
  // The raster-line records of spool type 6: every block received that starts with a record tag.
  std::vector<uint8_t> RecordBlocks() const;

  testkit::RecordingSpool spool_;
  std::unique_ptr<testkit::FakeModule> halftone_;
};

} // namespace pipeline::test
