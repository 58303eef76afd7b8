// The sample printer's CMYK container, read from the sample halftone file, through the colour
// chain: class 0's prepared LUT builds on the list's 32 positions and white gives no ink.
#include <gtest/gtest.h>

#include "ColorChain.h"
#include "EngineInstance.h"
#include "EngineResources.h"
#include "SampleWriters.h"
#include "platform/FileSystem.h"
#include "testkit/EngineCallbacks.h"
#include "testkit/EngineSampleSet.h"
#include "testkit/TempDir.h"

namespace {

using namespace halftone;

TEST(SampleColorChain, ClassZeroBuildsAndWhiteGivesNoInk) {
  testkit::TempDir dir;
  std::string error;
  ASSERT_TRUE(samples::WriteHalftoneResource(dir.Path(), error)) << error;
  testkit::EngineResourceHost host;
  ASSERT_TRUE(host.UseTdffFile(platform::JoinPath(dir.Path(), "halftone.tdf")));
  const EngineCallbackSet cb = host.Callbacks();
  EnginePool* pool = CreatePool(cb.alloc, cb.free, reinterpret_cast<void*>(cb.memsetFn));
  ResourceCache* cache = CreateResourceCache(cb.readResource, cb.releaseResource, cb.context, cb.memcpyFn, pool);
  ASSERT_NE(cache, nullptr);
  const ParserCallbacks parse{cb.strncmpFn, cb.memcmpFn, cb.atoiFn};
  const LutIdList* list = LoadLutIdList(cache, testkit::SampleIds::kLutList, parse.strncmp);
  ASSERT_NE(list, nullptr);
  const LutSetArray* sets = LoadLutSets(cache, *list, parse);
  ASSERT_NE(sets, nullptr);
  InkCodeList codes{4, {1, 2, 3, 0}};
  InkSet inks{};
  inks.inkList = &codes;
  inks.planeOrder = &codes;
  inks.sourceKind = kInkSetBuiltIn;
  const EngineHalftoneRecord halftone{1, 0, 4, 0, 3, 720, 720, 2, 0, 1, 1};
  EngineOptionRecord option{};
  ASSERT_EQ(VEX_GetDefaultValue(&option), 0);
  const PreparedLut* lut = BuildColorChain(sets->sets[0], 4, ColorConversion{2, 32, 0, 1}, nullptr, &halftone, &option,
                                           1, 0, &inks, pool, nullptr);
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(lut->inputDimension, 4);
  EXPECT_EQ(lut->denseGridCount, 32);
  EXPECT_EQ(lut->denseGridPositions[31], 255);
  EXPECT_EQ(lut->sourceGridCount, 17);
  EXPECT_EQ(lut->denseLut[0], 0u); // white: no ink in any channel
  // Full cyan alone gives cyan only.
  const int64_t cyan = int64_t{31} * 32 * 32 * 32;
  EXPECT_EQ(lut->denseLut[cyan] & 0xFF, 255u);
  EXPECT_EQ(lut->denseLut[cyan] >> 8, 0u);
  EXPECT_EQ(DestroyResourceCache(cache), 0);
  DestroyPool(pool);
  EXPECT_EQ(host.Outstanding(), 0);
}

} // namespace
