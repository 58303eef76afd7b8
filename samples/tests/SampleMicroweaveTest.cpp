// passweave64 over the pipeline's own parameter store of the sample print-mode file: each print
// mode's key picks its weave resource from "weave.bin", and the written cells land in the store.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DiagLog.h"
#include "MwifInterface.h"
#include "ParamStore.h"
#include "ParamTable.h"
#include "PrintModeResource.h"
#include "SampleSetCopy.h"
#include "TrovParamIds.h"
#include "ValueCallbacks.h"
#include "platform/FileSystem.h"
#include "testkit/TempDir.h"

extern "C" {
uint32_t MWIF_Initialize(void** handle, MWIF_INIT_PARAM* initParam);
uint32_t MWIF_DoMicroWeave(void* handle, MWIF_DO_PARAM* doParam);
uint32_t MWIF_Terminate(void* handle);
}

namespace {

using namespace pipeline;

int32_t Collect(void* param, const uint8_t* bytes, int32_t length) {
  auto& out = *static_cast<std::vector<uint8_t>*>(param);
  out.insert(out.end(), bytes, bytes + length);
  return 1;
}

int32_t Cell(ParamTable& table, int32_t id) {
  void* data = nullptr;
  int32_t size = 0, type = 0;
  if (GetValueFunc(&table, id, &data, &size, &type) <= 0 || data == nullptr) return -1;
  int32_t v = 0;
  std::memcpy(&v, data, sizeof v);
  return v;
}

TEST(SampleMicroweave, EveryPrintModeSetsUpItsWeaveJobOverTheStore) {
  testkit::TempDir dir;
  samples::test::CopySampleSet(dir.Path());
  const std::string pmi = platform::JoinPath(dir.Path(), "pmi.tdf");
  PrintModeResource resource;
  ASSERT_EQ(resource.Load(pmi.c_str(), nullptr), TROV_OK);
  ParamTable table;
  ParamStore store(&table, &resource);
  std::vector<StorePath> paths = {{paramid::kSettingsFolder, dir.Path() + "/"},
                                  {paramid::kPrimaryPmiPath, pmi},
                                  {paramid::kMicroweaveResourcePath, dir.File("weave.bin")}};
  const std::vector<StoreInteger> integers = {{paramid::kHtThreadNum, 1}};
  ASSERT_EQ(store.Initialize(&paths, &integers), TROV_OK) << store.Message();

  // Mode 2 prints 1440 dpi across: ESC ( D gives v = 14400 / 720, h = 14400 / 1440.
  for (const auto& [mode, unitH, common] : {std::tuple{1, uint8_t{0x14}, 720}, std::tuple{2, uint8_t{0x0A}, 1440}}) {
    ASSERT_EQ(store.SetValue(paramid::kPrintModeIndex, &mode, 1, true), TROV_OK) << store.Message();
    ASSERT_EQ(store.UpdateInternalParameters(), TROV_OK);
    std::vector<int32_t> hr = {1, 2, 3, 0};
    std::vector<uint8_t> ht = {1, 2, 3, 0};
    BASE_INFO base{};
    base.paper_size_x = 720;
    base.paper_size_y = 720;
    IMAGE_INFO image{};
    image.image_res_x = image.image_res_y = 720;
    image.image_size_x = 64;
    image.image_size_y = 100;
    DiagLog log{};
    std::vector<uint8_t> bytes;
    char errText[2048] = {};
    MWIF_INIT_PARAM init{};
    init.m_getValueParam = &table;
    init.m_getValueFunc = GetValueFunc;
    init.inkNum = 4;
    init.hr_inkCode = hr.data();
    init.ht_inkCode = ht.data();
    init.rasterOut = Collect;
    init.rasterOutParam = &bytes;
    init.ht_image_info_num = 1;
    init.p_base_info = &base;
    init.p_image_info = &image;
    init.errText = errText;
    init.errTextSize = sizeof errText;
    init.log = &log;
    void* handle = nullptr;
    ASSERT_EQ(MWIF_Initialize(&handle, &init), 0u) << "mode " << mode << ": " << errText;
    MWIF_DO_PARAM end{4, 0, nullptr, 0, 0, 0, 1};
    EXPECT_EQ(MWIF_DoMicroWeave(handle, &end), 0u);
    EXPECT_EQ(MWIF_Terminate(handle), 0u);
    const std::vector<uint8_t> unit = {0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0x14, unitH};
    ASSERT_GE(bytes.size(), unit.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 9), unit) << "mode " << mode;
    EXPECT_EQ(Cell(table, 2339), common) << "mode " << mode;
    EXPECT_EQ(Cell(table, 2335), 720 * 720 / 720) << "paper length in printed rows";
    EXPECT_EQ(Cell(table, 2324), 0) << "the sample prints both ways";
  }
}

} // namespace
