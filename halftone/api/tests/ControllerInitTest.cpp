// The controller's initialisation on the sample conversion: refusals, the cheap re-initialisation,
// the direct-halftone image, and engine failures through a scripted engine.
#include <gtest/gtest.h>

#include "ColorConvertData.h"
#include "HalftoneController.h"
#include "SampleConversion.h"
#include "resource/ResourceManager.h"
#include "testkit/HalftoneResources.h"
#include "testkit/TempDir.h"

namespace halftone {
namespace {

using dotscreentest::SampleConversion;

// An engine whose calls succeed except the ones scripted to fail.
class ScriptedEngine final : public EngineApi {
public:
  // The script is static because the controller creates its engines itself through the factory. A
  // test can thus set the codes before an engine exists, and they apply to whichever instance is
  // made. They also outlive a test, so the fixture resets them.
  static inline int32_t createCode = 0, doubleGammaCode = 0, doubleGammaValue = 5, pageCode = 0, bandCode = 0;
  static inline int32_t setValueKind = -1, setValueCode = 0, detailCode = 0; // kind setValueKind fails
  int32_t VEX_CPR_GetDefaultValue(OptionSetting* o) override {
    *o = OptionSetting{};
    return 0;
  }
  int32_t VEX_CPR_CreateInstanceEx(const ControllerImageRecord*, const EngineHalftoneRecord*, const OptionSetting*,
                                   const EngineCallbackSet*, int32_t) override {
    return createCode;
  }
  int32_t VEX_CPR_DeleteInstance() override { return 0; }
  int32_t VEX_CPR_StartJob() override { return 0; }
  int32_t VEX_CPR_EndJob() override { return 0; }
  int32_t VEX_CPR_ResetSwitchingPos(const void*) override { return -1; }
  int32_t VEX_CPR_StartPage() override { return pageCode; }
  // Writes no pixels; a test can judge a band by its return code and by the controller's counters,
  // not by the buffer's contents.
  int32_t VEX_CPR_Halftone(uint8_t* const*, int32_t*, const uint8_t* const*, const uint8_t* const*, int32_t, int32_t,
                           int32_t, int32_t) override {
    return bandCode;
  }
  int32_t VEX_CPR_ConvertColor(void* const*, int32_t*, int32_t*, const uint8_t* const*, const uint8_t* const*, int32_t,
                               int32_t, int32_t, int32_t) override {
    return bandCode;
  }
  int32_t VEX_CPR_EndPage() override { return pageCode; }
  // Reports four inks in the order 1, 2, 3, 4, counted from one.
  int32_t VEX_CPR_GetOutputColorOrder(uint8_t* out) override {
    for (int32_t i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(i + 1);
    return 4;
  }
  int32_t VEX_CPR_GetOutputBufferSize(uint32_t*, int32_t) override { return 0; }
  int32_t VEX_CPR_GetInkBufferSize(uint32_t*) override { return 0; }
  int32_t VEX_CPR_GetDotCount(uint32_t*, int32_t, int32_t) override { return 92003; }
  int32_t VEX_CPR_GetDotCount64(uint64_t*, int32_t) override { return 92003; }
  // Fills both value arrays even when a failure code is scripted, so that a test can combine a
  // code and a value freely.
  int32_t VEX_CPR_GetDoubleGamma(int32_t*, int32_t*, int32_t* s0, int32_t* s255, int32_t n) override {
    for (int32_t i = 0; i < n; ++i) s0[i] = s255[i] = doubleGammaValue;
    return doubleGammaCode;
  }
  // The table byte is captured before the scripted code is chosen, so a refused record is still
  // recorded. The default kind of -1 lets ordinary kinds succeed.
  int32_t VEX_CPR_SetValue(int32_t kind, const void* data) override {
    if (kind == 1026) reductionTable = *static_cast<const ReductionRecord*>(data)->table[0];
    return kind == setValueKind ? setValueCode : 0;
  }
  // This value becomes the number after the colon in the controller's error messages.
  int32_t GetDetailError(int32_t* out) override {
    *out = detailCode;
    return 0;
  }
  // The part of the kind 1026 record that this engine reads: twelve 32-bit fields, 48 bytes, and
  // then the table pointer. The cast in VEX_CPR_SetValue depends on this layout matching what the
  // controller passes.
  struct ReductionRecord {
    int32_t fields[12];
    const uint8_t* table[1];
  };
  static inline uint8_t reductionTable = 0;
  int32_t VEX_CPR_GetSlut(void**, int32_t*) override { return 1160001; }
  int32_t VEX_CPR_GetColorConvertData(uint8_t*, const uint8_t*, const ControllerImageRecord*) override { return 0; }
};

// A plain function with no state of its own; what its engines do comes from the static script.
std::unique_ptr<EngineApi> MakeScripted() { return std::make_unique<ScriptedEngine>(); }

class ControllerInitTest : public ::testing::Test {
protected:
  // Clears the codes left by an earlier test and installs the factory, which has to happen before
  // InitializeController creates engines. Tests that build their own controller must install it
  // again.
  void SetUp() override {
    ScriptedEngine::createCode = 0;
    ScriptedEngine::doubleGammaCode = 0;
    ScriptedEngine::doubleGammaValue = 5;
    ScriptedEngine::setValueKind = -1;
    ScriptedEngine::setValueCode = ScriptedEngine::detailCode = 0;
    ScriptedEngine::pageCode = ScriptedEngine::bandCode = 0;
    controller_.SetEngineFactory(MakeScripted);
  }
  SampleConversion sample_;
  SingleEngineController controller_;
};

// Each case spoils one thing in an otherwise valid sample, so the code and message can be put down
// to that one change.
TEST_F(ControllerInitTest, RefusalsByCause) {
  struct Case {
    const char* name;
    void (*spoil)(SampleConversion&);
    TrovResult code;
    // An empty text means that the message is not compared, not that it must be empty.
    const char* text;
  };
  const Case cases[] = {
      {"no source ink set", [](SampleConversion& s) { s.Store().Clear(518); }, TROV_ERR_PMI,
       "HT: GetValue(INKSET_ALL(src)) inkcode can't get\n"},
      {"no printer ink set", [](SampleConversion& s) { s.Store().Clear(786); }, TROV_ERR_PMI,
       "HT: GetValue(INKSET_ALL(prt)) inkcode can't get\n"},
      {"no CMYK set", [](SampleConversion& s) { s.Store().Clear(516); }, TROV_ERR_PMI,
       "HT: GetValue(CMYKSET_ALL) inkcode can't get\n"},
      {"output ink outside the halftone output set",
       [](SampleConversion& s) { s.Store().Ints(1596, {s.Inks()[0], s.Inks()[1], s.Inks()[2]}); }, TROV_ERR_PARAM,
       ""},
      {"conversion index past the page", [](SampleConversion& s) { s.Param()->ht_conv_index = 1; }, TROV_ERR_PARAM,
       ""},
      {"image index past the page", [](SampleConversion& s) { s.Param()->p_conv_info->image_index = 3; },
       TROV_ERR_PARAM, ""},
      {"more than 20 channels", [](SampleConversion& s) { s.Param()->p_image_info->data_ch_num = 21; },
       TROV_ERR_PARAM, ""},
      {"input resolution below the output's tenth", [](SampleConversion& s) { s.Store().Int(1566, 300); },
       TROV_ERR_PARAM_OUTRANGE, "HT: input resolution error\n"},
      {"negative output bits", [](SampleConversion& s) { s.Store().Int(1568, -2); }, TROV_ERR_PARAM_OUTRANGE, ""},
  };
  for (const Case& c : cases) {
    // A new sample and controller per case keep one spoiled value from leaking into the next.
    SampleConversion sample;
    c.spoil(sample);
    SingleEngineController controller;
    controller.SetEngineFactory(MakeScripted);
    EXPECT_EQ(controller.InitializeController(sample.Param()), c.code) << c.name;
    if (*c.text != '\0') {
      EXPECT_STREQ(controller.Message(), c.text) << c.name;
    }
  }
}

TEST_F(ControllerInitTest, AnEngineFailureCarriesTheEngineFlag) {
  // Set before initialising, since the engine is created during that call. 1234 is 0x4D2, so the
  // result is 0x7F1004D2; the text shows the plain code and the detail value 0.
  ScriptedEngine::createCode = 1234;
  EXPECT_EQ(controller_.InitializeController(sample_.Param()), 1234u | 0x7F100000u);
  EXPECT_STREQ(controller_.Message(), "HT: Halftone Module Initialize Error(1234:0)\n");
}

// A failing engine operation leaves the controller as e | 0x7F100000; a failed band step gives
// its rows back, so that a repeated call retries them.
TEST_F(ControllerInitTest, EngineFailuresByOperationCarryTheEngineFlag) {
  // A page must be open before bands are passed, and the script is still free of errors at this
  // point.
  ASSERT_EQ(controller_.InitializeController(sample_.Param()), 0u);
  ASSERT_EQ(controller_.StartPage(nullptr), 0u);
  const int32_t width = dotscreentest::kSampleWidth;
  // outputRowBytes covers one row of all four inks, so twice that holds the band's two rows.
  std::vector<uint8_t> rows(2 * width * 4, 9), buffer(static_cast<size_t>(controller_.outputRowBytes) * 2);
  HTIF_DO_PARAM param{};
  for (int32_t c = 0; c < 4; ++c) param.inputData[c] = rows.data() + c;
  param.inputChNum = 4;
  param.bpl = param.h_data_size = width * 4;
  param.width = width;
  param.height = 2;
  param.yExpand = 100;
  param.clipRect[2] = width;
  param.clipRect[3] = 2;
  HTIF_DO_OUTPUT out{};
  out.outputData = buffer.data();
  // 90002 is 0x15F92, which gives 0x7F115F92. The code can be read back from the result because it
  // is below 0x100000 and does not touch the flag's bits.
  ScriptedEngine::bandCode = 90002;
  EXPECT_EQ(controller_.DoHalftone(&param, &out, 0), 90002u | 0x7F100000u);
  EXPECT_STREQ(controller_.Message(), "HT: halftone error(90002:0)\n");
  // Both counters must return to their values from before the call. If the two rows stayed
  // counted, the retry below would begin at row 2 instead of row 0.
  EXPECT_EQ(controller_.gathered, 0);
  EXPECT_EQ(controller_.vPosition, 0);
  // The scripted engine answers halftoning and colour conversion with the same band code, so
  // changing it here also proves that the second message comes from the second call.
  ScriptedEngine::bandCode = 90502;
  EXPECT_EQ(controller_.DoConvertColor(&param, &out), 90502u | 0x7F100000u);
  EXPECT_STREQ(controller_.Message(), "HT: convertcolor error(90502:0)\n");
  EXPECT_EQ(controller_.gathered, 0);
  ScriptedEngine::bandCode = 0;
  ASSERT_EQ(controller_.DoHalftone(&param, &out, 0), 0u); // the same rows again
  // The repeated call delivers both rows from position 0, which shows that neither failure
  // consumed input.
  EXPECT_EQ(out.outputLineNum, 2);
  EXPECT_EQ(out.vPos, 0);
  // One page code serves both page calls, so it is changed between them to tell their results
  // apart.
  ScriptedEngine::pageCode = 81001;
  EXPECT_EQ(controller_.EndPage(), 81001u | 0x7F100000u);
  // The engine's own code comes back here, so the failed EndPage did not keep the controller from
  // reaching the engine with a new page.
  ScriptedEngine::pageCode = 80002;
  EXPECT_EQ(controller_.StartPage(nullptr), 80002u | 0x7F100000u);
}

// The engine's code counts only when some double-gamma value is below 1.
TEST_F(ControllerInitTest, AnEngineDoubleGammaCodeCountsOnlyWithAValueBelowOne) {
  ASSERT_EQ(controller_.InitializeController(sample_.Param()), 0u);
  struct Case {
    int32_t code, value;
    uint32_t result;
  };
  // In order: success; a code ignored because the value 5 is not below 1; the same code reported
  // because 0 is; and a low value that is no error by itself. The third result is 0x7F116956.
  const Case cases[] = {{0, 5, 0u}, {92502, 5, 0u}, {92502, 0, 92502u | 0x7F100000u}, {0, 0, 0u}};
  for (const Case& c : cases) {
    ScriptedEngine::doubleGammaCode = c.code;
    ScriptedEngine::doubleGammaValue = c.value;
    int32_t dg0[20] = {}, dg255[20] = {}, lut0 = 0, lut255 = 0;
    EXPECT_EQ(controller_.GetDoubleGammaValues(4, dg0, dg255), c.result) << c.code << " " << c.value;
    // The values are handed over even in the case that returns an error.
    EXPECT_EQ(dg0[3], c.value);
    // The second query must follow the same rule, so it is checked against the same expected
    // result.
    EXPECT_EQ(controller_.GetDoubleGammaOrg(&lut0, &lut255, dg0, dg255, 4), c.result) << c.code << " " << c.value;
  }
}

TEST_F(ControllerInitTest, SameSettingsKeepTheEnginesAndChangedOnesRebuildThem) {
  ASSERT_EQ(controller_.InitializeController(sample_.Param()), 0u);
  // The engine's address serves as its identity: if it is unchanged after another initialisation,
  // the engine was kept.
  const EngineApi* first = controller_.Engine(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(controller_.inkOrderCount, 4);
  EXPECT_EQ(sample_.Store().Count(1626), 4);
  // Starts at a value that is neither answer, so reading 0 afterwards proves that the check wrote
  // it.
  uint32_t need = 7;
  ASSERT_EQ(controller_.CheckReInit(CopyInitParam(sample_.Param()), &need), 0u);
  EXPECT_EQ(need, 0u);
  ASSERT_EQ(controller_.InitializeController(sample_.Param()), 0u);
  EXPECT_EQ(controller_.Engine(0), first);
  // One changed setting is enough to turn the answer from 0 to 1. The check itself is the last
  // step; no further initialisation follows.
  sample_.Store().Int(1536, 5); // another screening
  ASSERT_EQ(controller_.CheckReInit(CopyInitParam(sample_.Param()), &need), 0u);
  EXPECT_EQ(need, 1u);
}

// A re-initialisation that keeps the engines and the conversion data rebuilds the page copies:
// the conversion data must read the new ones. The second page lists more CCC entries, so their
// copies and those of their images move, and the ones the first page's record named are freed.
TEST_F(ControllerInitTest, KeptConversionDataReadsTheNewPageCopies) {
  sample_.Store().Bytes(1612, std::vector<uint8_t>(16, 7)); // calibration asked for: resources are converted
  sample_.Store().Int(1623, 1);
  // Image 0 is the sample's own; images 1 to 3 get the widths 31, 32 and 33, so that a copy can be
  // recognised by its width.
  std::vector<IMAGE_INFO> images(4, *sample_.Param()->p_image_info);
  for (int32_t i = 1; i < 4; ++i) images[static_cast<size_t>(i)] = IMAGE_INFO{360, 360, 30 + i, 8, 1, 1, nullptr, 1};
  int32_t otherConversion = 7; // the entries name another conversion: this controller masks nothing
  int32_t values[3] = {1, 2, 3};
  std::vector<CCC> entries;
  // Entry e names image e + 1 and points at values[e]. The entries hold addresses, so values and
  // otherConversion must stay alive through both initialisations.
  for (int32_t e = 0; e < 3; ++e) entries.push_back(CCC{e + 1, 1, &otherConversion, &values[e]});
  HTIF_INIT_PARAM* param = sample_.Param();
  // The vectors are completely filled before their addresses go into the parameters; growing them
  // later could move the elements and leave these pointers dangling.
  param->p_image_info = images.data();
  // Two images are the fewest that work here, as the first entry refers to image 1.
  param->image_info_num = 2;
  param->p_color_conv_ch_info = entries.data();
  param->color_conv_ch_info_num = 1;
  ASSERT_EQ(controller_.InitializeController(param), 0u);
  ASSERT_NE(controller_.Resources(), nullptr);
  // Kept to show later that the same object survived, since a rebuilt one would read the new
  // copies anyway and prove nothing.
  const ColorConvertData* data = controller_.Resources()->ColourData();
  ASSERT_NE(data, nullptr);
  const EngineApi* engine = controller_.Engine(0);

  // Both lists grow and the values change in place to 11, 12 and 13, so stale copies would differ
  // in count as well as in content.
  param->image_info_num = 4;
  param->color_conv_ch_info_num = 3;
  for (int32_t& v : values) v += 10;
  ASSERT_EQ(controller_.InitializeController(param), 0u);
  ASSERT_EQ(controller_.Engine(0), engine);
  ASSERT_EQ(controller_.Resources()->ColourData(), data); // kept: the cheap road
  const InitRecord& kept = data->Record();
  // The record must point at the controller's copy, not at the caller's array; the same is
  // required of the entries below.
  EXPECT_NE(kept.image, &images[0]);
  EXPECT_EQ(kept.image->image_size_x, controller_.InputWidth());
  EXPECT_EQ(kept.image->data_type, images[0].data_type);
  EXPECT_EQ(NeedsColorConvertData(kept), true);
  ASSERT_EQ(kept.cccCount, 3);
  ASSERT_EQ(kept.cccImages.size(), 3u);
  EXPECT_NE(kept.cccEntries, entries.data());
  for (int32_t e = 0; e < 3; ++e) {
    // For e = 2 the entry names image 3, so the width is 33 and the value 3 + 10 = 13.
    EXPECT_EQ(kept.cccImages[static_cast<size_t>(e)]->image_size_x, 31 + e) << e;
    EXPECT_EQ(kept.cccEntries[e].p_color_conv_ch_value[0], 11 + e) << e;
  }
}

// The W-print reduction record takes the resource's item {0x40000021, 0}: without it the set-up
// fails with 0x7F000000; an engine refusing the record names the kind, its code and its
// last-error cell.
TEST_F(ControllerInitTest, ReductionInkRecordNeedsTheControllerItem) {
  sample_.Store().Int(1597, 1);
  sample_.Store().Ints(1604, {1, 2, 3, 4});
  sample_.Store().Ints(1605, {5, 6, 7, 8});
  // The code lacks the 0x00100000 bit that engine failures carry: the set-up failed in the
  // controller, not in an engine call.
  EXPECT_EQ(controller_.InitializeController(sample_.Param()), 0x7F000000u); // the sample has no item

  // The folder has to outlive both controllers below, which read the resource file from it.
  testkit::TempDir dir;
  testkit::HalftoneResourceSpec spec = testkit::SampleHalftoneResourceSpec();
  // The scripted engine keeps the table's first byte, so finding 42 there shows that the item's
  // data reached the engine through the record.
  spec.controllerItem = {42, 43, 44};
  const std::string path = dir.File("halftone.tdf");
  testkit::WriteHalftoneResourceFile(path, spec);
  sample_.Store().Text(264, path);
  SingleEngineController fresh;
  fresh.SetEngineFactory(MakeScripted);
  ASSERT_EQ(fresh.InitializeController(sample_.Param()), 0u);
  EXPECT_EQ(ScriptedEngine::reductionTable, 42);

  // Refuses this one kind and lets the others pass. 50005 is 0xC355, so the result is 0x7F10C355,
  // and the 77 from GetDetailError follows the colon in the message.
  ScriptedEngine::setValueKind = 1026;
  ScriptedEngine::setValueCode = 50005;
  ScriptedEngine::detailCode = 77;
  SingleEngineController refused;
  refused.SetEngineFactory(MakeScripted);
  EXPECT_EQ(refused.InitializeController(sample_.Param()), 50005u | 0x7F100000u);
  EXPECT_STREQ(refused.Message(), "HT: Halftone Module SetValue(1026) Error(50005:77)\n");
}

// The scripted factory is installed here too, so a null engine means that none was created, not
// that none was available.
TEST_F(ControllerInitTest, ADirectHalftoneImageInitialisesWithoutEngines) {
  sample_.Param()->p_image_info->data_type = 8;
  sample_.Store().Int(1577, 0);
  ASSERT_EQ(controller_.InitializeController(sample_.Param()), 0u);
  EXPECT_EQ(controller_.Engine(0), nullptr);
}

TEST_F(ControllerInitTest, GeometryOfTheSampleConversion) {
  ASSERT_EQ(controller_.InitializeController(sample_.Param()), 0u);
  EXPECT_EQ(controller_.outputInkCount, 4);
  EXPECT_EQ(controller_.outputRowBytesPerInk, (2 * dotscreentest::kSampleWidth + 7) / 8);
  uint32_t size = 0;
  EXPECT_EQ(controller_.GetInputBufferSize(&size, 3), 0u);
  // Four rows of kSampleWidth pixels with four one-byte channels: the requested 3 rows are rounded
  // up.
  EXPECT_EQ(size, 4u * dotscreentest::kSampleWidth * 4); // 3 rows give 4 rows' worth
  EXPECT_EQ(controller_.GetInputBufferSize(nullptr, 3), TROV_ERR_PARAM);
}

// Width 5 at half width: 3 output pixels, 3 bytes at 8 bits, one 4-byte word at 2 bits.
TEST_F(ControllerInitTest, HalfWidthOutputRowsOfAFivePixelImage) {
  // With 8 bits, 3 pixels take 3 bytes and get no padding; with 2 bits they take 6 bits, which
  // still fill a whole word. Over four inks the rows come to 12 and 16 bytes.
  for (const auto& [bits, bytes] : {std::pair{8, 3}, std::pair{2, 4}}) {
    SampleConversion sample;
    sample.Param()->p_image_info->image_size_x = 5;
    sample.Store().Int(1566, 360); // half the image's resolution: the engine halves
    sample.Store().Int(1568, bits);
    SingleEngineController controller;
    controller.SetEngineFactory(MakeScripted);
    ASSERT_EQ(controller.InitializeController(sample.Param()), 0u) << bits;
    EXPECT_EQ(controller.outputRowBytesPerInk, bytes) << bits;
    EXPECT_EQ(controller.outputRowBytes, 4 * bytes) << bits;
  }
}

} // namespace
} // namespace halftone
