// Format codes, slicing and what the htm2 exceptions become at the stage.
#include <gtest/gtest.h>

#include "Htm2Exception.h"
#include "ImageSlice.h"

namespace htm2 {
namespace {

TEST(ImageSlice, ElementSizeFollowsTheFormatCode) {
  const struct {
    int32_t code;
    int32_t size;
    bool encodable;
  } cases[] = {{0, 4, true},     {1, 4, true},     {2, 1, true},     {3, 8, false},   {4, 8, false},
               {5, 2, false},    {101, 1, true},   {104, 4, true},   {199, 99, true}, {200, 100, false},
               {201, 1, false},  {208, 8, false}};
  for (const auto& c : cases) {
    ImageSlice slice;
    slice.SetFormat(c.code);
    EXPECT_EQ(slice.elementSize, c.size) << c.code;
    EXPECT_EQ(slice.format, c.code);
    EXPECT_EQ(IsEncodableFormat(c.code), c.encodable) << c.code;
  }
  for (int32_t code : {6, 50, 100, -1}) {
    ImageSlice slice;
    try {
      slice.SetFormat(code);
      ADD_FAILURE() << code << " accepted";
    } catch (const LogicError& e) {
      EXPECT_EQ(e.Code(), kLogicErrorUnknownFormat);
    }
  }
}

TEST(ImageSlice, SliceAdvancesTheDataAndRefusesLinesOutsideTheBand) {
  std::vector<uint8_t> image(64 * 40);
  ImageSlice band;
  band.SetFormat(0);
  band.lines = 64;
  band.width = 8;
  band.stride = 40;
  band.data = image.data();
  const ImageSlice part = band.Slice(56, 8);
  EXPECT_EQ(part.lines, 8);
  EXPECT_EQ(part.data, image.data() + 56 * 40);
  EXPECT_EQ(part.packedBytes, 8 * 4 * 8);
  try {
    (void)band.Slice(60, 10);
    ADD_FAILURE() << "lines 60-69 of 64 accepted";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Code(), kRuntimeErrorOutsideBand);
  }
  EXPECT_THROW((void)band.Slice(-1, 2), RuntimeError);
}

TEST(ImageSlice, ExceptionsStopAtTheStageAsResultCodes) {
  EXPECT_EQ(CatchPacketErrors([]() -> TrovResult { throw LogicError(0, "format"); }), TROV_ERR_PARAM);
  EXPECT_EQ(CatchPacketErrors([]() -> TrovResult { throw RuntimeError(4, "slice"); }), TROV_ERR_INTERNAL);
  EXPECT_EQ(CatchPacketErrors([]() -> TrovResult { throw std::bad_alloc(); }), TROV_ERR_MEMORY);
  EXPECT_EQ(CatchPacketErrors([]() -> TrovResult { return TROV_ERR_SPOOL; }), TROV_ERR_SPOOL);
}

} // namespace
} // namespace htm2
