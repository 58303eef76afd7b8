// The ink consumption client over the fake libinkmeter: its call traces, its states, what each
// refusal of the module gives, and the optional repeat entries.
#include <cctype>
#include <fstream>
#include <sstream>

#include "DotCountFixture.h"
#include "InkConsumptionClient.h"

namespace pipeline::test {
namespace {

constexpr SvResult kRefused = SV_ERR_OTHER;
constexpr TrovResult kInkFailed = 0x7FC00000;

class InkClientTest : public DotCountFixture {
protected:
  void SetUp() override {
    BuildDotCountStore(2);
    Page();
    resource_ = dir_.Write("ink.res", std::vector<uint8_t>{1, 2, 3});
    ink_.Reset();
  }
  TrovResult Create(InkConsumptionClient& c, const char* module = FAKE_INKMETER_PATH) {
    return c.Create(module, resource_.c_str(), &log_, text_);
  }
  // The client's trace with its address masked.
  std::string TraceText(const InkConsumptionClient& c) const {
    std::ifstream in(c.TracePath());
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    for (size_t at = text.find("object="); at != std::string::npos; at = text.find("object=", at + 1)) {
      size_t end = at + 7;
      while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
      text.replace(at + 7, end - at - 7, "X");
    }
    return text;
  }
  static std::string Call(const std::string& name) { return "[" + name + "]\t (object=X)\n"; }
  static std::string Set(const std::string& name, int32_t id, const std::string& values, int32_t num = 1) {
    return Call("SvSetValue") + "\t id = " + name + "(" + std::to_string(id) + ")\n\t num = " + std::to_string(num) +
           "\n\t value = " + values + "\n" + kOk;
  }
  static constexpr char kOk[] = "\t return = 0\n\n";

  testkit::FakeModule ink_{FAKE_INKMETER_PATH};
  std::string resource_;
  char text_[kStageTextCapacity] = {};
  const int32_t args_[4] = {100, 64, 360, 180};
};

TEST_F(InkClientTest, TracesEveryCall) {
  log_.SetTraceFolder(dir_.Path().c_str());
  log_.LoadCategories(kDiagInkMeterApi);
  ink_.SetSetting("valueCount", 3);
  std::string written;
  {
    InkConsumptionClient c;
    ASSERT_EQ(Create(c), TROV_OK);
    ASSERT_EQ(c.SetJobParams(&store_, args_), TROV_OK);
    const uint64_t counts[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(c.AddPageDotCount(2, counts, 0, 0), TROV_OK);
    ASSERT_EQ(c.StartRepeatMode(), TROV_OK);
    ASSERT_EQ(c.DoRepeat(), TROV_OK);
    ASSERT_EQ(c.EndRepeatMode(), TROV_OK);
    ASSERT_EQ(c.EndJob(), TROV_OK);
    int32_t amounts[2] = {};
    int32_t num = 2;
    ASSERT_EQ(c.GetValue(SVIDS32_SV_INK_AMOUNT, amounts, &num), TROV_OK);
    EXPECT_EQ(num, 3);
    EXPECT_EQ(amounts[1], 20);
    ASSERT_EQ(c.GetValue(SVIDS32_SV_INK_ORDER, nullptr, &num), TROV_OK);
    ASSERT_EQ(c.Delete(), TROV_OK);
    const std::string want =
        Call("SvCreateInstance") + "\t resource=" + resource_ + "\n" + kOk + Call("SvStartJob") + kOk +
        Set("SVIDS32_SV_PRINT_UNIT", 16842757, "0") + Set("SVIDS32_SV_INK_ORDER", 16842755, "200, 201, 202, 203", 4) +
        Set("SVIDS32_SV_PRINT_RESOLUTION_X", 16842758, "720") + Set("SVIDS32_SV_PRINT_RESOLUTION_Y", 16842759, "720") +
        Set("SVIDS32_SV_SOURCE_RESOLUTION_X", 16842762, "360") +
        Set("SVIDS32_SV_SOURCE_RESOLUTION_Y", 16842763, "180") +
        Set("SVIDS32_SV_PRINT_BI_DIRECTION", 16842768, "0") + Set("SVIDS32_SV_PRINT_VSD", 16842761, "1") +
        Set("SVIDS32_SV_IMAGE_SIZE_X", 16842764, "100") + Set("SVIDS32_SV_IMAGE_SIZE_Y", 16842765, "64") +
        Call("SvStartPage") + kOk + Call("SvAddDotCount") + "\t num = 2\n\t count = 1, 2, 3, 4, 5, 6\n" + kOk +
        Call("SvEndPage") + kOk + Call("SvStartRepeatMode") + kOk + Call("SvDoRepeat(not supported)") + kOk +
        Call("SvEndRepeatMode") + kOk + Call("SvEndJob") + kOk + Call("SvGetValue") +
        "\t id = SVIDS32_SV_INK_AMOUNT(16842756)\n\t num = 3\n\t value = 10, 20\n" + kOk + Call("SvGetValue") +
        "\t id = SVIDS32_SV_INK_ORDER(16842755)\n\t num = 3\n\t value = NULL" + kOk + Call("SvDeleteInstance") + kOk;
    written = TraceText(c);
    EXPECT_EQ(written, want);
    EXPECT_EQ(std::string(c.TracePath()), std::string(log_.View().trace_prefix) + "SV.log");
  }
  // Without the category nothing more is written.
  log_.SetTraceFolder(dir_.Path().c_str());
  InkConsumptionClient quiet;
  ASSERT_EQ(Create(quiet), TROV_OK);
  ASSERT_EQ(quiet.StartJob(), TROV_OK);
  const std::string after = TraceText(quiet);
  EXPECT_TRUE(after.empty() || after == written) << after;
}

TEST_F(InkClientTest, StatesFollowTheCalls) {
  InkConsumptionClient c;
  EXPECT_EQ(c.State(), 0);
  ASSERT_EQ(Create(c), TROV_OK);
  EXPECT_EQ(c.State(), 1);
  ASSERT_EQ(c.SetJobParams(&store_, args_), TROV_OK); // state 1: the job starts first
  EXPECT_EQ(c.State(), 2);
  EXPECT_EQ(ink_.CallsOf("SvStartJob").size(), 1u);
  ASSERT_EQ(c.SetJobParams(&store_, args_), TROV_OK); // later: values only
  EXPECT_EQ(ink_.CallsOf("SvStartJob").size(), 1u);
  const uint64_t counts[3] = {1, 2, 3};
  ASSERT_EQ(c.AddPageDotCount(1, counts, 0, 0), TROV_OK); // sizes 0: the job's
  EXPECT_EQ(c.ImageSizeX(), 100);
  EXPECT_EQ(c.ImageSizeY(), 64);
  EXPECT_EQ(c.State(), 4);
  ASSERT_EQ(c.AddPageDotCount(1, counts, 30, 20), TROV_OK);
  EXPECT_EQ(c.ImageSizeX(), 30);
  ASSERT_EQ(c.EndJob(), TROV_OK);
  EXPECT_EQ(c.State(), 5);
  EXPECT_EQ(c.Binding()->CallState(), 5);
}

TEST_F(InkClientTest, ValueZeroOfTheDotSizeModeEndsTheJobValuesWithoutIt) {
  SetInt(paramid::kDotSizeMode, 0);
  InkConsumptionClient c;
  ASSERT_EQ(Create(c), TROV_OK);
  ASSERT_EQ(c.SetJobParams(&store_, args_), TROV_OK);
  const auto sets = ink_.CallsOf("SvSetValue");
  ASSERT_EQ(sets.size(), 7u);
  EXPECT_EQ(sets.back().args[0], static_cast<int64_t>(SVIDS32_SV_PRINT_BI_DIRECTION));
  // 1317, then 1311, then 786 give the ink order.
  SetInts(paramid::kInkMeterInkOrder, {3, 4});
  ink_.Reset();
  ASSERT_EQ(c.SetJobParams(&store_, args_), TROV_OK);
  EXPECT_EQ(ink_.CallsOf("SvSetValue")[1].args[1], 2);
  SetInts(paramid::kInkMeterChannelMap1, {5});
  ink_.Reset();
  ASSERT_EQ(c.SetJobParams(&store_, args_), TROV_OK);
  EXPECT_EQ(ink_.CallsOf("SvSetValue")[1].args[1], 1);
}

TEST_F(InkClientTest, RepeatModeWithoutTheModulesRepeatEntries) {
  testkit::FakeModule noRepeat(FAKE_INKMETER_NO_REPEAT_PATH);
  InkConsumptionClient c;
  ASSERT_EQ(Create(c, FAKE_INKMETER_NO_REPEAT_PATH), TROV_OK);
  ASSERT_EQ(c.StartJob(), TROV_OK);
  ASSERT_EQ(c.StartRepeatMode(), TROV_OK);
  EXPECT_EQ(c.RepeatFlag(), 1);
  ASSERT_EQ(c.EndRepeatMode(), TROV_OK);
  EXPECT_EQ(c.RepeatFlag(), 0);
  ASSERT_EQ(c.StartRepeatMode(), TROV_OK);
  ASSERT_EQ(c.EndJob(), TROV_OK); // ends repeat mode first
  EXPECT_EQ(c.RepeatFlag(), 0);
  EXPECT_EQ(noRepeat.CallNames(), (std::vector<std::string>{"SvCreateInstance", "SvStartJob", "SvEndJob"}));
}

TEST_F(InkClientTest, DeleteClosesAnOpenPageAndJob) {
  InkConsumptionClient c;
  ASSERT_EQ(Create(c), TROV_OK);
  ASSERT_EQ(c.StartJob(), TROV_OK);
  ASSERT_EQ(c.StartPage(), TROV_OK);
  ink_.Reset();
  ink_.SetResult("SvEndJob", 0, kRefused); // tried once more by the binding
  ASSERT_EQ(c.Delete(), TROV_OK);
  EXPECT_EQ(ink_.CallNames(), (std::vector<std::string>{"SvEndPage", "SvEndJob", "SvEndJob", "SvDeleteInstance"}));
  EXPECT_EQ(c.Binding(), nullptr);
}

TEST_F(InkClientTest, RefusalsGiveTheirCodesAndMessages) {
  const uint64_t counts[3] = {1, 0, 0};
  int32_t buffer[4] = {};
  int32_t num = 4;
  const int32_t value = 1;
  struct Case {
    const char* entry;
    std::function<TrovResult(InkConsumptionClient&)> op;
    std::string message;
    int32_t state; // afterwards
  } cases[] = {
      {"SvStartJob", [](InkConsumptionClient& c) { return c.StartJob(); },
       "Ink consumption calculation start job error\n", 1},
      {"SvSetValue", [&](InkConsumptionClient& c) { return c.SetValue(SVIDS32_SV_PRINT_UNIT, &value, 1); },
       "Ink consumption calculation set error (id=16842757)\n", 2},
      {"SvStartPage", [&](InkConsumptionClient& c) { return c.AddPageDotCount(1, counts, 0, 0); },
       "Ink consumption calculation start page error\n", 2},
      {"SvAddDotCount", [&](InkConsumptionClient& c) { return c.AddPageDotCount(1, counts, 0, 0); },
       "Ink consumption calculation set count error\n", 3},
      {"SvEndPage", [&](InkConsumptionClient& c) { return c.AddPageDotCount(1, counts, 0, 0); },
       "Ink consumption calculation end page error\n", 3},
      {"SvStartRepeatMode", [](InkConsumptionClient& c) { return c.StartRepeatMode(); },
       "Ink consumption calculation start repeat error\n", 2},
      {"SvEndJob", [](InkConsumptionClient& c) { return c.EndJob(); }, "Ink consumption calculation end job error\n",
       2},
      {"SvGetValue", [&](InkConsumptionClient& c) { return c.GetValue(SVIDS32_SV_INK_AMOUNT, buffer, &num); },
       "Ink consumption calculation get error (id=16842756)\n", 2},
      {"SvDeleteInstance", [](InkConsumptionClient& c) { return c.Delete(); },
       "Ink consumption calculation terminate error\n", 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.entry);
    ink_.Reset();
    log_.ClearLastError();
    InkConsumptionClient c;
    ASSERT_EQ(Create(c), TROV_OK);
    if (std::string(k.entry) != "SvStartJob") {
      ASSERT_EQ(c.StartJob(), TROV_OK);
    }
    ink_.SetResult(k.entry, -1, kRefused);
    EXPECT_EQ(k.op(c), kInkFailed);
    EXPECT_EQ(log_.LastError(), k.message);
    EXPECT_EQ(std::string(text_), k.message);
    EXPECT_EQ(c.State(), k.state);
    ink_.Reset(); // the destructor deletes what is left
  }
  {
    SCOPED_TRACE("SvEndRepeatMode");
    log_.ClearLastError();
    InkConsumptionClient c;
    ASSERT_EQ(Create(c), TROV_OK);
    ASSERT_EQ(c.StartRepeatMode(), TROV_OK);
    ink_.SetResult("SvEndRepeatMode", -1, kRefused);
    EXPECT_EQ(c.EndRepeatMode(), kInkFailed);
    EXPECT_EQ(log_.LastError(), "Ink consumption calculation end repeat error\n");
    EXPECT_EQ(c.RepeatFlag(), 1);
    ink_.Reset();
  }
}

TEST_F(InkClientTest, CreationRefusals) {
  struct Case {
    std::string module, resource;
    bool nullBuffer;
    TrovResult code;
    std::string message;
  } cases[] = {
      {FAKE_INKMETER_PATH, resource_, true, TROV_ERR_PARAM, ""},
      {dir_.Path() + "/missing.so", resource_, false, 0x06C00000,
       "Ink consumption calculation module path wrong [" + dir_.Path() + "/missing.so]\n"},
      {FAKE_INKMETER_NO_ADDDOTCOUNT_PATH, resource_, false, 0x07C00000,
       std::string("Ink consumption calculation module wrong [") + FAKE_INKMETER_NO_ADDDOTCOUNT_PATH + "]\n"},
      {FAKE_INKMETER_PATH, dir_.Path(), false, 0x0CC00000,
       "Ink consumption calculation resoource path wrong [" + dir_.Path() + "]\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.module + " " + k.resource);
    log_.ClearLastError();
    InkConsumptionClient c;
    EXPECT_EQ(c.Create(k.module.c_str(), k.resource.c_str(), &log_, k.nullBuffer ? nullptr : text_), k.code);
    EXPECT_EQ(log_.LastError(), k.message);
    EXPECT_EQ(c.State(), 0);
  }
  ink_.SetResult("SvCreateInstance", -1, kRefused);
  log_.ClearLastError();
  InkConsumptionClient c;
  EXPECT_EQ(Create(c), kInkFailed);
  EXPECT_EQ(log_.LastError(), "Ink consumption calculation module initialize error\n");
  EXPECT_EQ(c.State(), 0);
}

} // namespace
} // namespace pipeline::test
