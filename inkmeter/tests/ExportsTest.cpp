// The shared library as bandpipe64 sees it: loaded by path, bound by name.
#include <gtest/gtest.h>

#include "inkmeter/SvInterface.h"
#include "platform/Library.h"
#include "testkit/InkResourceWriter.h"
#include "testkit/TempDir.h"

namespace {

struct Exports {
  decltype(&SvCreateInstance) create;
  decltype(&SvDeleteInstance) destroy;
  decltype(&SvStartJob) startJob;
  decltype(&SvEndJob) endJob;
  decltype(&SvStartPage) startPage;
  decltype(&SvEndPage) endPage;
  decltype(&SvStartRepeatMode) startRepeat;
  decltype(&SvEndRepeatMode) endRepeat;
  decltype(&SvSetValue) setValue;
  decltype(&SvGetValue) getValue;
  decltype(&SvAddDotCount) addDotCount;
};

TEST(InkMeterLibrary, BindsTheElevenExportsByNameAndRunsAJob) {
  platform::Library lib = platform::Library::Open(INKMETER_LIBRARY_PATH);
  ASSERT_TRUE(lib.IsLoaded()) << lib.Error();
  Exports x{};
  x.create = lib.FindAs<decltype(x.create)>("SvCreateInstance");
  x.destroy = lib.FindAs<decltype(x.destroy)>("SvDeleteInstance");
  x.startJob = lib.FindAs<decltype(x.startJob)>("SvStartJob");
  x.endJob = lib.FindAs<decltype(x.endJob)>("SvEndJob");
  x.startPage = lib.FindAs<decltype(x.startPage)>("SvStartPage");
  x.endPage = lib.FindAs<decltype(x.endPage)>("SvEndPage");
  x.startRepeat = lib.FindAs<decltype(x.startRepeat)>("SvStartRepeatMode");
  x.endRepeat = lib.FindAs<decltype(x.endRepeat)>("SvEndRepeatMode");
  x.setValue = lib.FindAs<decltype(x.setValue)>("SvSetValue");
  x.getValue = lib.FindAs<decltype(x.getValue)>("SvGetValue");
  x.addDotCount = lib.FindAs<decltype(x.addDotCount)>("SvAddDotCount");
  for (void* fn : {(void*)x.create, (void*)x.destroy, (void*)x.startJob, (void*)x.endJob, (void*)x.startPage,
                   (void*)x.endPage, (void*)x.startRepeat, (void*)x.endRepeat, (void*)x.setValue,
                   (void*)x.getValue, (void*)x.addDotCount})
    ASSERT_NE(fn, nullptr);
  // Internal names stay hidden.
  EXPECT_EQ(lib.Find("_ZN6sorvel6Logger6GlobalEv"), nullptr);

  testkit::TempDir dir;
  const std::string path = dir.File("sample.res");
  ASSERT_TRUE(testkit::SampleInkResource().Write(path));
  SvHandle h = nullptr;
  ASSERT_EQ(x.create(&h, path.c_str()), SV_OK);
  int32_t version = 0, num = 1;
  EXPECT_EQ(x.getValue(h, SVIDS32_SV_VERSION, &version, &num), SV_OK);
  EXPECT_EQ(version, kSvSdkVersion);
  const int32_t order[] = {1, 2, 3, 0};
  EXPECT_EQ(x.startJob(h), SV_OK);
  EXPECT_EQ(x.setValue(h, SVIDS32_SV_INK_ORDER, order, 4), SV_OK);
  EXPECT_EQ(x.startRepeat(h), SV_OK);
  EXPECT_EQ(x.startPage(h), SV_OK);
  const uint64_t counts[12] = {};
  EXPECT_EQ(x.addDotCount(h, 4, counts), SV_OK);
  EXPECT_EQ(x.endPage(h), SV_OK);
  EXPECT_EQ(x.endRepeat(h), SV_OK);
  EXPECT_EQ(x.endJob(h), SV_OK);
  int32_t amounts[4] = {};
  num = 4;
  EXPECT_EQ(x.getValue(h, SVIDS32_SV_INK_AMOUNT, amounts, &num), SV_OK);
  EXPECT_EQ(num, 4);
  EXPECT_EQ(x.destroy(h), SV_OK);
}

} // namespace
