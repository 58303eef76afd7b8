// Making and deleting instances, and what the exports answer for bad handles and failing work.
#include <gtest/gtest.h>

#include <filesystem>

#include "InkTestSupport.h"
#include "Sorvel.h"

namespace {

TEST(Instance, NullHandleGivesArgumentErrorForEveryHandleCall) {
  const uint64_t counts[3] = {};
  int32_t value = 0, num = 1;
  EXPECT_EQ(SvStartJob(nullptr), SV_ERR_ARGUMENT);
  EXPECT_EQ(SvEndJob(nullptr), SV_ERR_ARGUMENT);
  EXPECT_EQ(SvStartPage(nullptr), SV_ERR_ARGUMENT);
  EXPECT_EQ(SvEndPage(nullptr), SV_ERR_ARGUMENT);
  EXPECT_EQ(SvStartRepeatMode(nullptr), SV_ERR_ARGUMENT);
  EXPECT_EQ(SvEndRepeatMode(nullptr), SV_ERR_ARGUMENT);
  EXPECT_EQ(SvSetValue(nullptr, SVIDS32_SV_PRINT_UNIT, &value, 1), SV_ERR_ARGUMENT);
  EXPECT_EQ(SvGetValue(nullptr, SVIDS32_SV_VERSION, &value, &num), SV_ERR_ARGUMENT);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(SvAddDotCount(nullptr, 1, counts), SV_ERR_ARGUMENT);
  EXPECT_EQ(SvDeleteInstance(nullptr), SV_OK);
}

TEST(Instance, FailedCreationLeavesTheHandleVariableAlone) {
  testkit::TempDir dir;
  std::vector<uint8_t> badSignature = inktest::SingleInkResource().Build();
  badSignature[1] = 'Q';
  const std::string wrong = dir.Write("wrong.res", badSignature);
  std::filesystem::create_directory(dir.File("folder.res"));
  testkit::InkResourceWriter noCalculator = inktest::SingleInkResource();
  noCalculator.Int32(SVIDS32_SV_CALCULATOR_TYPE, {3});
  const std::string unknownType = dir.File("type3.res");
  ASSERT_TRUE(noCalculator.Write(unknownType));

  struct Case {
    std::string path;
    SvResult code;
  };
  for (const Case& c : {Case{dir.File("missing.res"), SV_ERR_ARGUMENT}, Case{dir.File("folder.res"), SV_ERR_ARGUMENT},
                        Case{wrong, SV_ERR_RESOURCE}, Case{unknownType, SV_ERR_RESOURCE}}) {
    SvHandle h = reinterpret_cast<SvHandle>(0x1234);
    EXPECT_EQ(SvCreateInstance(&h, c.path.c_str()), c.code) << c.path;
    EXPECT_EQ(h, reinterpret_cast<SvHandle>(0x1234)) << c.path;
  }
  EXPECT_EQ(SvCreateInstance(nullptr, wrong.c_str()), SV_ERR_ARGUMENT);
  SvHandle h = nullptr;
  EXPECT_EQ(SvCreateInstance(&h, nullptr), SV_ERR_ARGUMENT);
  EXPECT_EQ(h, nullptr);
}

TEST(Instance, ResourcePathWithBackslashesIsFound) {
  testkit::TempDir dir;
  ASSERT_TRUE(inktest::SingleInkResource().Write(dir.File("ink.res")));
  std::string windowsPath = dir.File("ink.res");
  std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
  SvHandle h = nullptr;
  EXPECT_EQ(SvCreateInstance(&h, windowsPath.c_str()), SV_OK);
  EXPECT_EQ(SvDeleteInstance(h), SV_OK);
}

TEST(Instance, FailingPageEndStillLeavesThePage) {
  inktest::Instance instance(inktest::SingleInkResource());
  // No ink order: the page end's work fails, the state has moved on regardless.
  ASSERT_EQ(SvStartJob(instance.Handle()), SV_OK);
  ASSERT_EQ(SvStartPage(instance.Handle()), SV_OK);
  const int32_t none = 0;
  ASSERT_EQ(SvSetValue(instance.Handle(), SVIDS32_SV_DOT_KEY_LIST, &none, 0), SV_OK);
  EXPECT_EQ(SvEndPage(instance.Handle()), SV_ERR_RESOURCE);
  EXPECT_EQ(SvEndPage(instance.Handle()), SV_ERR_SEQUENCE);
  EXPECT_EQ(SvStartPage(instance.Handle()), SV_OK);
}

TEST(Instance, FailingJobEndStillEndsTheJob) {
  inktest::Instance instance(inktest::SingleInkResource());
  ASSERT_EQ(SvStartJob(instance.Handle()), SV_OK);
  // The ink order is missing, so the amounts cannot be ordered.
  EXPECT_EQ(SvEndJob(instance.Handle()), SV_ERR_RESOURCE);
  EXPECT_EQ(SvEndJob(instance.Handle()), SV_ERR_SEQUENCE);
  EXPECT_EQ(SvStartJob(instance.Handle()), SV_OK);
}

TEST(Instance, DeleteInsideAPageFinishesNothing) {
  testkit::TempDir dir;
  ASSERT_TRUE(inktest::SingleInkResource().Write(dir.File("ink.res")));
  SvHandle h = nullptr;
  ASSERT_EQ(SvCreateInstance(&h, dir.File("ink.res").c_str()), SV_OK);
  ASSERT_EQ(SvStartJob(h), SV_OK);
  ASSERT_EQ(SvStartPage(h), SV_OK);
  EXPECT_EQ(SvDeleteInstance(h), SV_OK);
}

TEST(Instance, InstancesKeepTheirOwnDictionaries) {
  inktest::Instance a(inktest::SingleInkResource());
  inktest::Instance b(inktest::SingleInkResource());
  ASSERT_EQ(a.SetInts(SVIDS32_SV_PRINT_UNIT, {7}), SV_OK);
  EXPECT_EQ(a.GetInts(SVIDS32_SV_PRINT_UNIT), std::vector<int32_t>{7});
  EXPECT_TRUE(b.GetInts(SVIDS32_SV_PRINT_UNIT).empty());
}

} // namespace
