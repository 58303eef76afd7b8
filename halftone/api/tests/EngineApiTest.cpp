// The engine API's codes by operation, without an instance and on the sample CMYK job.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ApiTrace.h"
#include "EngineApi.h"
#include "SampleConversion.h"
#include "testkit/TempDir.h"

namespace halftone {
namespace {

// Pins down the return codes of VexEngineApi, first with no instance and then through the life of
// a sample job. The fixture loads sample resources into a host, hands its callbacks to Create, and
// deletes the instance in TearDown; tests go from Create to StartJob to the queries. Further
// checks cover the interface's ink index map and the text that the API trace writes.
TEST(EngineApiTest, EachOperationWithoutAnInstanceAnswersTheFirstCodeOfItsRange) {
  VexEngineApi api;
  uint32_t sizes[20] = {};
  uint8_t order[20] = {};
  int32_t v[20] = {};
  uint64_t dots[4] = {};
  void* package = nullptr;
  int32_t size = 0;
  uint8_t colour[4] = {};
  const void* nullRecord = nullptr;
  void* fn[3] = {};
  struct Case {
    const char* name;
    int32_t code;
    int32_t got;
  };
  // The calls run while this table is being built, in list order and on the one api object; the
  // loop below just compares the stored answers. 0xFFFFFFFF is -1 as an int32_t. A null record
  // gets that answer, whereas a table of null functions gets as far as the missing instance and
  // its own code.
  const Case cases[] = {
      {"EndJob", 70001, api.VEX_CPR_EndJob()},
      {"StartPage", 80001, api.VEX_CPR_StartPage()},
      {"EndPage", 81001, api.VEX_CPR_EndPage()},
      {"Halftone", 90001, api.VEX_CPR_Halftone(nullptr, nullptr, nullptr, nullptr, 8, 0, 2, 0)},
      {"ConvertColor", 90501, api.VEX_CPR_ConvertColor(nullptr, nullptr, nullptr, nullptr, nullptr, 8, 0, 2, 0)},
      {"GetOutputBufferSize", 91001, api.VEX_CPR_GetOutputBufferSize(sizes, 4)},
      {"GetInkBufferSize", 91501, api.VEX_CPR_GetInkBufferSize(sizes)},
      {"GetDotCount", 92003, api.VEX_CPR_GetDotCount(sizes, 1, 4)},
      {"GetDotCount64", 92003, api.VEX_CPR_GetDotCount64(dots, 4)},
      {"GetDoubleGamma", 92501, api.VEX_CPR_GetDoubleGamma(v, v, v, v, 4)},
      {"GetSlut", 210001, api.VEX_CPR_GetSlut(&package, &size)},
      {"GetColorConvertData", 93002, api.VEX_CPR_GetColorConvertData(order, colour, nullptr)},
      {"SetBRSFunc null", static_cast<int32_t>(0xFFFFFFFF), api.VEX_CPR_SetBRSFunc(nullRecord)},
      {"SetBRSFunc", 3000001, api.VEX_CPR_SetBRSFunc(fn)},
      {"SetDataShiftFunc null", static_cast<int32_t>(0xFFFFFFFF), api.VEX_CPR_SetDataShiftFunc(nullRecord)},
      {"SetDataShiftFunc", 3010001, api.VEX_CPR_SetDataShiftFunc(fn)},
      {"SetABRFunc", static_cast<int32_t>(0xFFFFFFFF), api.VEX_CPR_SetABRFunc()},
      {"ResetSwitchingPos", static_cast<int32_t>(0xFFFFFFFF), api.VEX_CPR_ResetSwitchingPos(nullptr)},
      {"GetOutputColorOrder", 0, api.VEX_CPR_GetOutputColorOrder(order)},
      {"DeleteInstance", 0, api.VEX_CPR_DeleteInstance()},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.code) << c.name;
  EXPECT_EQ(sizes[0], 0u); // the dot count writes 0 and answers "not supported"
}

TEST(EngineApiTest, InterfaceDefaultsAndTheInkIndexMapBounds) {
  VexEngineApi api;
  EngineApi& base = api;
  // The value without an instance; creating the sample job changes it to 1.
  EXPECT_EQ(base.InkElement(), 2);
  EXPECT_EQ(base.EngineIndex(), 0);
  int32_t map[21] = {1, 0};
  // Were the map taken, ink 0 would read plane 1 and the copy below would give 20; the 10 shows
  // that it was refused as a whole, not cut to 20 entries.
  base.SetInkIndexMap(map, 21); // more than 20 entries: nothing copied
  const uint8_t a[4] = {10, 11, 12, 13}, b[4] = {20, 21, 22, 23};
  const uint8_t* in[2] = {a, b};
  uint8_t o0[4] = {}, o1[4] = {};
  uint8_t* out[2] = {o0, o1};
  // Starts at -1 so that the offset of 0 checked below must have been written by the call.
  int32_t offset = -1, size = -1;
  EXPECT_EQ(base.CopyMappedPlanes(out, &offset, &size, in, 4, 4, 0, 1, 2, 1), 0);
  EXPECT_EQ(o0[0], 10); // identity map (all 0 → first plane) before the map is set
  base.SetInkIndexMap(map, 2); // ink 0 reads plane 1, ink 1 plane 0
  EXPECT_EQ(base.CopyMappedPlanes(out, &offset, &size, in, 4, 4, 0, 1, 2, 1), 0);
  EXPECT_EQ(o0[0], 20);
  EXPECT_EQ(o1[3], 13);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(size, 8);
  // The row the guard checks is the one read: a missing mapped plane leaves the row cleared.
  in[1] = nullptr;
  EXPECT_EQ(base.CopyMappedPlanes(out, &offset, &size, in, 4, 4, 0, 1, 2, 1), 0);
  EXPECT_EQ(o0[0], 0);
  EXPECT_EQ(o1[0], 10);
}

// Holds the host, its callbacks and the API for one job. api_ is declared after host_ and is
// therefore destroyed before it, and the records below are filled by position, so their field
// order matters.
class EngineApiSampleTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (auto& [id, bytes] : testkit::SampleHalftoneResources()) host_.Put(id, bytes);
    callbacks_ = host_.Callbacks();
  }
  // Passing no option creates the instance with the API's default values; a test that needs other
  // settings starts from the same defaults and changes them.
  int32_t Create(OptionSetting* option = nullptr) {
    OptionSetting defaults{};
    api_.VEX_CPR_GetDefaultValue(&defaults);
    return api_.VEX_CPR_CreateInstanceEx(&image_, &halftone_, option != nullptr ? option : &defaults, &callbacks_, 1);
  }
  // Also right for a test whose Create failed, as deleting without an instance answers 0.
  void TearDown() override { api_.VEX_CPR_DeleteInstance(); }

  testkit::EngineResourceHost host_;
  EngineCallbackSet callbacks_{};
  VexEngineApi api_;
  ControllerImageRecord image_{4, 1, 4, 0, dotscreentest::kSampleWidth};
  EngineHalftoneRecord halftone_{1, 0, 4, 0, 3, 720, 720, 2, 0, 1, 1};
};

// The buffer-size query lists the caller's count of sizes after every call, a null buffer as
// NULL; the callback setters are traced only when a record is given.
TEST_F(EngineApiSampleTest, SizeQueryAndCallbackSettersTraceAsTheyShould) {
  testkit::TempDir dir;
  DiagLog log{};
  std::snprintf(log.trace_prefix, sizeof log.trace_prefix, "%s", dir.File("").c_str());
  log.category_bits = kTraceApiBit;
  ApiTrace trace;
  trace.Attach(&log);
  trace.NameFiles();
  ASSERT_EQ(Create(), 0);
  ASSERT_EQ(api_.VEX_CPR_StartJob(), 0);
  // Attached after creation and job start, so the trace holds nothing but the calls below and the
  // whole file can be compared.
  api_.SetLogger(&trace);
  uint32_t sizes[4] = {};
  ASSERT_EQ(api_.VEX_CPR_GetOutputBufferSize(sizes, 3), 0);
  EXPECT_EQ(api_.VEX_CPR_GetOutputBufferSize(nullptr, 3), 91001);
  EXPECT_EQ(api_.VEX_CPR_SetBRSFunc(nullptr), -1);
  EXPECT_EQ(api_.VEX_CPR_SetDataShiftFunc(nullptr), -1);
  // A table of null functions counts as a given record: it is accepted with 0 and traced, while
  // the null pointers above answer -1 and leave no entry.
  void* nullFn[3] = {};
  EXPECT_EQ(api_.VEX_CPR_SetBRSFunc(nullFn), 0);
  EXPECT_EQ(api_.VEX_CPR_SetDataShiftFunc(nullFn), 0);
  // trace is local but api_ lives on into TearDown, so the logger is taken off before it goes out
  // of scope.
  api_.SetLogger(nullptr);
  std::ifstream in(trace.TracePath(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The same size is expected three times because the query asked for 3 entries; the fourth
  // element of sizes is not listed.
  const std::string n = std::to_string(sizes[0]);
  // A failure is written in hexadecimal with the decimal in brackets: 91001 is 0x16379.
  EXPECT_EQ(text.str(), "[VEX_CPR_GetOutputBufferSize]\n\t buffer = { " + n + ", " + n + ", " + n +
                            " }\n\t return_code = 0h(0)\n\n"
                            "[VEX_CPR_GetOutputBufferSize]\n\t buffer = NULL\n\t return_code = 16379h(91001):0h(0)\n\n"
                            "[VEX_CPR_SetBRSFunc]\n\t return_code = 0h(0)\n\n"
                            "[VEX_CPR_SetDataShiftFunc]\n\t return_code = 0h(0)\n\n");
}

TEST_F(EngineApiSampleTest, CreationSetsTheJobSettingAndNegativeDutiesReachTheEngineAsZero) {
  OptionSetting option{};
  api_.VEX_CPR_GetDefaultValue(&option);
  EXPECT_EQ(option.user_spec_color, nullptr);
  // One bad entry among the defaults: it reaches the instance as 0, while entry 16 keeps its 1024.
  option.multi_duty[0] = -5;
  ASSERT_EQ(Create(&option), 0);
  ASSERT_NE(api_.Instance(), nullptr);
  EXPECT_EQ(api_.Instance()->image.image_normalize, VEX_CPR_IMAGE_NOT_NORMALIZE);
  EXPECT_EQ(api_.Instance()->option.multi_duty[0], 0);
  EXPECT_EQ(api_.Instance()->option.multi_duty[16], 1024);
  EXPECT_EQ(api_.InkElement(), 1);
  const VEX_CPR_JOB_SETTING& s = api_.JobSetting();
  // Compared as raw memory, so this depends on the setting beginning with eleven 32-bit integers
  // in this order.
  const int32_t expected[11] = {1, 0, 2, 3, 0, 0, 12, 1, 1, 3, 0};
  EXPECT_EQ(std::memcmp(&s, expected, sizeof expected), 0);
  EXPECT_EQ(api_.VEX_CPR_StartJob(), 0);
  EXPECT_EQ(api_.VEX_CPR_StartPage(), 0);
  uint8_t order[20] = {};
  EXPECT_EQ(api_.VEX_CPR_GetOutputColorOrder(order), 4);
  uint32_t sizes[20] = {};
  EXPECT_EQ(api_.VEX_CPR_GetOutputBufferSize(sizes, 4), 0);
  // The width is rounded up to a multiple of 8 and divided by 4, which is two bits a pixel: a
  // width of 100 becomes 104 and takes 26 bytes.
  EXPECT_EQ(sizes[0], static_cast<uint32_t>((dotscreentest::kSampleWidth + 7) / 8 * 8 / 4));
  // Only the address matters: with an instance present, a non-null function is refused with
  // 3000002, and a null one is accepted.
  int marker = 0;
  void* fn[1] = {&marker};
  EXPECT_EQ(api_.VEX_CPR_SetBRSFunc(fn), 3000002);
  void* nullFn[1] = {nullptr};
  EXPECT_EQ(api_.VEX_CPR_SetBRSFunc(nullFn), 0);
  void* package = nullptr;
  int32_t size = 0;
  // The missing output pointer is reported ahead of the missing package, which the next call gets
  // with both pointers given.
  EXPECT_EQ(api_.VEX_CPR_GetSlut(nullptr, &size), 210002);
  EXPECT_EQ(api_.VEX_CPR_GetSlut(&package, &size), 1160001); // host halftone output has no package
  EXPECT_EQ(api_.VEX_CPR_EndJob(), 0);
  EXPECT_EQ(api_.VEX_CPR_EndPage(), 0);
}

TEST_F(EngineApiSampleTest, ASecondEngineWithoutAPackageFailsItsJobAndAnOrderHolding255IsNone) {
  // Set before creation, so that the job start below treats this as the second engine.
  api_.SetEngineIndex(1);
  ASSERT_EQ(Create(), 0);
  // The job starts, but a host-output instance has no SLUT package for the second engine's header.
  EXPECT_EQ(api_.VEX_CPR_StartJob(), 1150001);
  // The ink set exists despite the failed start, which is why the order can still be read and
  // altered below.
  ASSERT_NE(api_.Instance()->inkSet, nullptr);
  uint8_t order[20] = {};
  EXPECT_EQ(api_.VEX_CPR_GetOutputColorOrder(order), 4);
  // A single 255 voids the whole order: the answer is 0, not the 2 entries that come before it.
  api_.Instance()->inkSet->outputOrder[2] = 255;
  EXPECT_EQ(api_.VEX_CPR_GetOutputColorOrder(order), 0);
}

} // namespace
} // namespace halftone
