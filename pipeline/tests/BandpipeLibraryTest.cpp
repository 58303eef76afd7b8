// bandpipe64.so as its callers bind it: by name, from the configured "bandpipe64.dll".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TrovApi.h"
#include "TrovErrors.h"
#include "platform/Library.h"

namespace {

const char* const kExports[] = {
    "TROV_CreateInstance",   "TROV_CreateInstance2",       "TROV_DeleteInstance",  "TROV_StartJob",
    "TROV_EndJob",           "TROV_StartPage",             "TROV_EndPage",         "TROV_BandOut",
    "TROV_BandOut2",         "TROV_HtBandOutIA",           "TROV_GetValue",        "TROV_SetValue",
    "TROV_EnumPmIndex",      "TROV_EnumPmInfoID",          "TROV_GetPmInfoValue",  "TROV_GetErrDetails",
    "TROV_PrvPrepareReqResource", "TROV_PrvReqResourece",  "TROV_PrvGetValue",     "TROV_PrvSetValue",
    "TROV_PrvGetIDFData1",   "TROV_PrvGetIDFData2",        "TROV_StartRepeatMode", "TROV_DoRepeat",
    "TROV_EndRepeatMode",    "TROV_NozzleDataOutIA",       "TROV_SetOutputBufferIA", "TROV_GetNozzleNoIA",
};

// The names chartgen binds, in the order of its binding cells.
const char* const kChartgenNames[] = {
    "TROV_CreateInstance", "TROV_CreateInstance2", "TROV_DeleteInstance", "TROV_StartJob",     "TROV_EndJob",
    "TROV_StartPage",      "TROV_EndPage",         "TROV_BandOut",        "TROV_BandOut2",     "TROV_GetValue",
    "TROV_SetValue",       "TROV_EnumPmIndex",     "TROV_EnumPmInfoID",   "TROV_GetPmInfoValue", "TROV_PrvGetValue",
    "TROV_PrvSetValue",    "TROV_PrvGetIDFData1",  "TROV_PrvGetIDFData2",
};

std::string ConfiguredName() {
  const std::filesystem::path library(BANDPIPE_LIBRARY_PATH);
  return (library.parent_path() / (library.stem().string() + ".dll")).string();
}

TEST(BandpipeLibrary, BindsEveryExportByNameFromTheDllName) {
  static_assert(std::size(kExports) == 28);
  platform::Library library = platform::Library::Open(ConfiguredName());
  ASSERT_TRUE(library.IsLoaded()) << library.Error();
  for (const char* name : kExports) EXPECT_NE(library.Find(name), nullptr) << name;
  static_assert(std::size(kChartgenNames) == 18);
  for (const char* name : kChartgenNames) EXPECT_NE(library.Find(name), nullptr) << name;
  // Internal names stay hidden.
  EXPECT_EQ(library.Find("_ZN8pipeline10TrovCreateEPPvPKcibPFvvES1_NS_13InstanceHooksENS_10DiagFoldersE"), nullptr);
}

TEST(BandpipeLibrary, BoundExportsAnswerWithoutAnInstance) {
  platform::Library library = platform::Library::Open(ConfiguredName());
  ASSERT_TRUE(library.IsLoaded()) << library.Error();
  auto create = library.FindAs<decltype(&TROV_CreateInstance)>("TROV_CreateInstance");
  auto stub = library.FindAs<decltype(&TROV_GetNozzleNoIA)>("TROV_GetNozzleNoIA");
  auto startJob = library.FindAs<decltype(&TROV_StartJob)>("TROV_StartJob");
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create(nullptr, "x.ini", nullptr, nullptr), TROV_ERR_PARAM_NOT_SUPPORT);
  TROV_HANDLE handle = nullptr;
  EXPECT_EQ(create(&handle, "/nonexistent/bandpipe64.ini", nullptr, nullptr), TROV_ERR_FILE_OPEN);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(stub(), TROV_ERR_PARAM_NOT_SUPPORT);
  EXPECT_EQ(startJob(nullptr), TROV_ERR_PARAM_NOT_SUPPORT);
}

} // namespace
