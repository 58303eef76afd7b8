// Binding the three modules by path and name, over the fakes and their variants that each lack
// one export.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "HalftoneModuleBinding.h"
#include "InkConsumptionModuleBinding.h"
#include "MicroweaveModuleBinding.h"
#include "testkit/FakeModules.h"
#include "testkit/TempDir.h"

namespace {

using namespace pipeline;

using MakeBinding = std::function<std::unique_ptr<ModuleBinding>(const char*)>;

template <typename Binding> MakeBinding Make() {
  return [](const char* path) { return std::make_unique<Binding>(path); };
}

struct BindCase {
  const char* name;
  MakeBinding make;
  const char* path;
  int32_t expected;
  std::set<std::string> missing; // entries left null
};

void PrintTo(const BindCase& c, std::ostream* os) { *os << c.name; }

class BindTable : public ::testing::TestWithParam<BindCase> {};

TEST_P(BindTable, BindsEveryNameItFindsAndReportsTheOutcome) {
  const BindCase& c = GetParam();
  std::unique_ptr<ModuleBinding> binding = c.make(c.path);
  EXPECT_FALSE(binding->IsLoaded()); // construction touches no file
  EXPECT_EQ(binding->Bind(), c.expected);
  EXPECT_EQ(binding->IsLoaded(), c.expected != kBindLoadFailed);
  const auto names = binding->EntryNames();
  for (size_t i = 0; i < names.size(); ++i) {
    const bool shouldBeFound = c.expected != kBindLoadFailed && c.missing.count(names[i].name) == 0;
    EXPECT_EQ(binding->HasEntry(i), shouldBeFound) << names[i].name;
  }
}

const char* const kNoSuchFile = "/nonexistent/folder/dotscreen64.dll";

INSTANTIATE_TEST_SUITE_P(
    Modules, BindTable,
    ::testing::Values(
        BindCase{"HalftoneFull", Make<HalftoneModuleBinding>(), FAKE_DOTSCREEN64_PATH, kBindOk, {}},
        BindCase{"HalftoneWithoutInkOrder", Make<HalftoneModuleBinding>(), FAKE_DOTSCREEN64_NO_INKORDER_PATH, kBindOk,
                 {"HTIF_GetInkOrder"}},
        BindCase{"HalftoneWithoutSlut", Make<HalftoneModuleBinding>(), FAKE_DOTSCREEN64_NO_SLUT_PATH,
                 kBindEntryMissing, {"HTIF_GetSlut"}},
        BindCase{"MicroweaveFull", Make<MicroweaveModuleBinding>(), FAKE_PASSWEAVE64_PATH, kBindOk, {}},
        BindCase{"MicroweaveWithoutFlush", Make<MicroweaveModuleBinding>(), FAKE_PASSWEAVE64_NO_FLUSH_PATH,
                 kBindEntryMissing, {"MWIF_Flush"}},
        BindCase{"InkFull", Make<InkConsumptionModuleBinding>(), FAKE_INKMETER_PATH, kBindOk, {}},
        BindCase{"InkWithoutRepeatPair", Make<InkConsumptionModuleBinding>(), FAKE_INKMETER_NO_REPEAT_PATH, kBindOk,
                 {"SvStartRepeatMode", "SvEndRepeatMode"}},
        BindCase{"InkWithoutAddDotCount", Make<InkConsumptionModuleBinding>(), FAKE_INKMETER_NO_ADDDOTCOUNT_PATH,
                 kBindEntryMissing, {"SvAddDotCount"}},
        BindCase{"HalftoneGivenTheWeaveModule", Make<HalftoneModuleBinding>(), FAKE_PASSWEAVE64_PATH,
                 kBindEntryMissing,
                 {"HTIF_Initialize", "HTIF_StartPage", "HTIF_GetInkBufferSize", "HTIF_GetOutputBufferSize",
                  "HTIF_GetVPosition", "HTIF_SetVPosition", "HTIF_GetUnprocessedLineNum", "HTIF_DoConvertColor",
                  "HTIF_DoHalftone", "HTIF_RemaindNormal", "HTIF_EndPage", "HTIF_Terminate", "HTIF_ReInitCheck",
                  "HTIF_GetColorConvertData", "HTIF_GetDoubleGamma", "HTIF_GetDoubleGammaOrg",
                  "HTIF_GetOutBufSizeInHtBuf", "HTIF_GetProcessLine", "HTIF_GetInkOrder", "HTIF_GetMsshtInfo",
                  "HTIF_RemaindStacked", "HTIF_GetInputBufferSize", "HTIF_GetIntentBufferSize",
                  "HTIF_GetCCCBufferSize", "HTIF_GetInputBufferExpansion", "HTIF_GetSlut"}},
        BindCase{"MissingFile", Make<HalftoneModuleBinding>(), kNoSuchFile, kBindLoadFailed, {}},
        BindCase{"NullPath", Make<InkConsumptionModuleBinding>(), nullptr, kBindLoadFailed, {}}),
    [](const ::testing::TestParamInfo<BindCase>& info) { return std::string(info.param.name); });

TEST(ModuleBinding, TablesListTheExportsInLookupOrder) {
  EXPECT_EQ(HalftoneModuleBinding::kEntryNames.size(), 26u);
  EXPECT_STREQ(HalftoneModuleBinding::kEntryNames[0].name, "HTIF_Initialize");
  EXPECT_STREQ(HalftoneModuleBinding::kEntryNames[18].name, "HTIF_GetInkOrder");
  EXPECT_FALSE(HalftoneModuleBinding::kEntryNames[18].required);
  EXPECT_STREQ(HalftoneModuleBinding::kEntryNames[25].name, "HTIF_GetSlut");
  EXPECT_EQ(MicroweaveModuleBinding::kEntryNames.size(), 5u);
  EXPECT_STREQ(MicroweaveModuleBinding::kEntryNames[4].name, "MWIF_Flush");
  EXPECT_EQ(InkConsumptionModuleBinding::kEntryNames.size(), 11u);
  EXPECT_FALSE(InkConsumptionModuleBinding::kEntryNames[9].required);
  EXPECT_FALSE(InkConsumptionModuleBinding::kEntryNames[10].required);
}

TEST(ModuleBinding, EntriesFoundBeforeAMissingOneStayUsable) {
  HalftoneModuleBinding binding(FAKE_DOTSCREEN64_NO_SLUT_PATH);
  ASSERT_EQ(binding.Bind(), kBindEntryMissing);
  ASSERT_NE(binding.HTIF_Initialize(), nullptr);
  EXPECT_EQ(binding.HTIF_GetSlut(), nullptr);
  HTIF_INIT_PARAM init{};
  void* handle = nullptr;
  EXPECT_EQ(binding.HTIF_Initialize()(&handle, &init), 0u);
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(binding.HTIF_Terminate()(handle), 0u);
}

TEST(ModuleBinding, BindingAgainLooksUpWithoutLoadingAgain) {
  testkit::TempDir dir;
  const std::string copy = dir.File("passweave64.so");
  std::filesystem::copy_file(FAKE_PASSWEAVE64_PATH, copy);
  MicroweaveModuleBinding binding((dir.Path() + "\\passweave64.dll").c_str());
  ASSERT_EQ(binding.Bind(), kBindOk);
  std::filesystem::remove(copy); // a second load would fail now
  EXPECT_EQ(binding.Bind(), kBindOk);
  EXPECT_NE(binding.MWIF_Flush(), nullptr);
}

TEST(ModuleBinding, KeepsItsOwnCopyOfThePath) {
  std::string path = FAKE_INKMETER_PATH;
  InkConsumptionModuleBinding binding(path.c_str());
  path.assign(path.size(), 'x'); // the store's string changes when the value is stored again
  EXPECT_STREQ(binding.Path(), FAKE_INKMETER_PATH);
  EXPECT_EQ(binding.Bind(), kBindOk);
}

} // namespace
