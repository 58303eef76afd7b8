// The dual-engine controller on the caller's buffers: the rows it gathers, pending lines carried
// between conversion and halftoning, the remainder flag, the whole-factor vertical scale, rows
// kept inside the caller's buffer sizes, and both engines at page end.
#include <cstring>

#include <gtest/gtest.h>

#include "HalftoneController.h"
#include "common/ToneTables.h"
#include "SampleConversion.h"

namespace halftone {
namespace {

using dotscreentest::SampleConversion;

// Checks how the halftone controllers gather a band's rows, hand them to their engines and report
// the result. A substitute engine, which does no colour work and records what reaches it in static
// members, is installed through SetEngineFactory before InitializeController; buffer sizes are
// then asked of the controller, and DoConvertColor and DoHalftone run on the caller's parameter
// record. Because the members are static, both engines of a dual controller share them, and they
// outlive a test, so a test that changes one has to put it back. The clip test installs no
// substitute and compares two runs of the default engine.
class PageEngine final : public EngineApi {
public:
  // Indexed by EngineIndex(), so one engine of the pair can be made to fail its page end while the
  // other still answers 0.
  static inline int32_t endPageCode[2] = {0, 0};
  // Sums over both engines: two rows converted once give 2, and would give 4 if both engines
  // converted them.
  static inline int32_t converted = 0, halftoned = 0;
  // Holds the table's address, not a copy of its rows, so it may be dereferenced only while the
  // table the controller passed still exists.
  static inline const uint8_t* const* halftoneIntent = nullptr;
  // When fillSlots > 0 the conversion writes byte 0x30 + (slot mod fillSlots) over fillBytes of
  // every output line it is given.
  static inline int32_t fillSlots = 0, fillBytes = 0;
  // SetUp resets neither this nor the fill settings; a test that changes them restores them
  // itself, or later tests would see a different ink count.
  static inline int32_t orderCount = 4; // the inks of the output colour order
  int32_t VEX_CPR_GetDefaultValue(OptionSetting* o) override {
    *o = OptionSetting{};
    return 0;
  }
  int32_t VEX_CPR_CreateInstanceEx(const ControllerImageRecord*, const EngineHalftoneRecord*, const OptionSetting*,
                                   const EngineCallbackSet*, int32_t) override {
    return 0;
  }
  int32_t VEX_CPR_DeleteInstance() override { return 0; }
  int32_t VEX_CPR_StartJob() override { return 0; }
  int32_t VEX_CPR_EndJob() override { return 0; }
  int32_t VEX_CPR_ResetSwitchingPos(const void*) override { return -1; }
  int32_t VEX_CPR_StartPage() override { return 0; }
  int32_t VEX_CPR_Halftone(uint8_t* const*, int32_t*, const uint8_t* const*, const uint8_t* const* intent, int32_t,
                           int32_t, int32_t rows, int32_t) override {
    halftoned += rows;
    halftoneIntent = intent;
    return 0;
  }
  int32_t VEX_CPR_ConvertColor(void* const* lines, int32_t*, int32_t*, const uint8_t* const*, const uint8_t* const*,
                               int32_t, int32_t, int32_t rows, int32_t) override {
    converted += rows;
    // The slots run ink by ink within a row, so s % fillSlots is the ink: with 5 inks and 2 rows,
    // slot 7 is ink 2 of row 1 and is filled with 0x32. The last bound keeps s inside the line
    // table when rows times inks would exceed it, and a fillSlots of 0 writes nothing.
    for (int32_t s = 0; fillSlots > 0 && s < rows * fillSlots && s < kHtifOutputLineSlots; ++s)
      if (lines[s] != nullptr) std::memset(lines[s], 0x30 + s % fillSlots, static_cast<size_t>(fillBytes));
    return 0;
  }
  int32_t VEX_CPR_EndPage() override { return endPageCode[EngineIndex()]; }
  int32_t VEX_CPR_GetOutputColorOrder(uint8_t* out) override {
    // Codes start at 1, so four inks are reported as 1, 2, 3, 4; code 239 does not come from here
    // but from the job's ink lists.
    for (int32_t i = 0; i < orderCount; ++i) out[i] = static_cast<uint8_t>(i + 1);
    return orderCount;
  }
  int32_t VEX_CPR_GetOutputBufferSize(uint32_t*, int32_t) override { return 0; }
  int32_t VEX_CPR_GetInkBufferSize(uint32_t*) override { return 0; }
  int32_t VEX_CPR_GetDotCount(uint32_t*, int32_t, int32_t) override { return 92003; }
  int32_t VEX_CPR_GetDotCount64(uint64_t*, int32_t) override { return 92003; }
  int32_t VEX_CPR_GetDoubleGamma(int32_t*, int32_t*, int32_t* s0, int32_t* s255, int32_t n) override {
    for (int32_t i = 0; i < n; ++i) s0[i] = s255[i] = 100;
    return 0;
  }
  int32_t VEX_CPR_SetValue(int32_t, const void*) override { return 0; }
  int32_t GetDetailError(int32_t* out) override { return *out = 0; }
  // The code VexEngineApi gives for host halftone output, which has no SLUT package.
  int32_t VEX_CPR_GetSlut(void**, int32_t*) override { return 1160001; }
  int32_t VEX_CPR_GetColorConvertData(uint8_t*, const uint8_t*, const ControllerImageRecord*) override { return 0; }
};

std::unique_ptr<EngineApi> MakePageEngine() { return std::make_unique<PageEngine>(); }

// Gives each test an initialised dual controller and caller buffers sized for two rows. param_
// points straight into the vectors, so a test that reassigns one has to refresh the pointer and
// size. controller_ is declared after sample_ and is therefore destroyed first, while the job
// parameters it was initialised from still exist.
class DualEngineControllerTest : public ::testing::Test {
protected:
  // The dual flag and the factory have to be in place before InitializeController, and the check
  // on Engine(1) shows that the second engine was really made. A fatal assertion here keeps the
  // test body from running on half-prepared buffers.
  void SetUp() override {
    PageEngine::endPageCode[0] = PageEngine::endPageCode[1] = 0;
    PageEngine::converted = PageEngine::halftoned = 0;
    PageEngine::halftoneIntent = nullptr;
    sample_.Param()->ht_dual_engine = 1;
    controller_.SetEngineFactory(MakePageEngine);
    ASSERT_EQ(controller_.InitializeController(sample_.Param()), 0u);
    ASSERT_NE(controller_.Engine(1), nullptr);
    uint32_t size = 0;
    // The 2 asks for two rows, the number converted per call; a later test halves this size to get
    // room for exactly one.
    ASSERT_EQ(controller_.GetInputBufferSize(&size, 2), 0u);
    input_.assign(size, 0);
    ASSERT_EQ(controller_.GetIntentBufferSize(&size, 2), 0u);
    intent_.assign(size, 0);
    band_.assign(static_cast<size_t>(width_) * 4 * 8, 0x40);
    output_.assign(static_cast<size_t>(controller_.outputRowBytes) * 2 * 4 + 64, 0);
    ResetParam(8);
  }
  // Starts both records from zero, which also clears pendingLines and remainFlag, and opens the
  // clip to the full width and height. The controller's own position is not touched, so gathering
  // the same rows again also needs vPosition set back.
  void ResetParam(int32_t rows) {
    param_ = HTIF_DO_PARAM{};
    param_.inputData[0] = band_.data();
    param_.inputChNum = 1;
    param_.bpl = width_ * 4;
    param_.h_data_size = width_ * 4;
    param_.width = width_;
    param_.height = rows;
    param_.yExpand = 1;
    param_.clipRect[2] = width_;
    param_.clipRect[3] = rows;
    param_.inputBuffer = input_.data();
    param_.inputBufferSize = static_cast<int32_t>(input_.size());
    param_.intentBuffer = intent_.data();
    param_.intentBufferSize = static_cast<int32_t>(intent_.size());
    out_ = HTIF_DO_OUTPUT{};
    out_.outputData = output_.data();
  }
  const int32_t width_ = dotscreentest::kSampleWidth;
  SampleConversion sample_;
  DualEngineController controller_{true, true};
  std::vector<uint8_t> input_, intent_, band_, output_;
  HTIF_DO_PARAM param_{};
  HTIF_DO_OUTPUT out_{};
};

TEST_F(DualEngineControllerTest, ConversionAndHalftoningShareThePendingLines) {
  ASSERT_EQ(controller_.StartPage(nullptr), 0u);
  // Of the eight rows offered, one call takes two. They stay counted in pendingLines, and
  // DoHalftone below gets the same records with no reset between, so it works on the rows already
  // gathered instead of fetching new ones.
  ASSERT_EQ(controller_.DoConvertColor(&param_, &out_), 0u);
  EXPECT_EQ(out_.outputLineNum, 2);
  EXPECT_EQ(PageEngine::converted, 2);
  EXPECT_EQ(param_.pendingLines, 2);
  ASSERT_EQ(controller_.DoHalftone(&param_, &out_, 0), 0u);
  EXPECT_EQ(out_.outputLineNum, 2);
  EXPECT_EQ(PageEngine::halftoned, 2);
  // The intent line pointers go with the band, attribute plane or not.
  EXPECT_EQ(PageEngine::halftoneIntent, param_.stackIntentPlanes);
}

// Runs outside the fixture on a single-engine controller, and passes neither an input nor an
// intent buffer, so the intent rows the engine sees do not come from a buffer of the caller.
TEST(SingleEngineIntentRows, TheHalftoneCallReceivesTheIntentRows) {
  SampleConversion sample;
  SingleEngineController controller;
  controller.SetEngineFactory(MakePageEngine);
  ASSERT_EQ(controller.InitializeController(sample.Param()), 0u);
  ASSERT_EQ(controller.StartPage(nullptr), 0u);
  const int32_t width = dotscreentest::kSampleWidth;
  std::vector<uint8_t> band(static_cast<size_t>(width) * 4 * 8, 0x40);
  std::vector<uint8_t> output(static_cast<size_t>(controller.outputRowBytes) * 2 * 4 + 64, 0);
  HTIF_DO_PARAM param{};
  param.inputData[0] = band.data();
  param.inputChNum = 1;
  param.bpl = param.h_data_size = width * 4;
  param.width = width;
  param.height = 8;
  // This controller is given 100 for an unscaled page, where the dual one is given the whole
  // factor 1.
  param.yExpand = 100;
  param.clipRect[2] = width;
  param.clipRect[3] = 8;
  HTIF_DO_OUTPUT out{};
  out.outputData = output.data();
  // No fixture clears the static members here, so a pointer or count left by an earlier test would
  // otherwise satisfy the checks below.
  PageEngine::halftoneIntent = nullptr;
  PageEngine::halftoned = 0;
  ASSERT_EQ(controller.DoHalftone(&param, &out, 0), 0u);
  // Shows first that the engine was called at all; without that, a null intent pointer would say
  // nothing about what the controller passes.
  ASSERT_GT(PageEngine::halftoned, 0) << out.outputLineNum;
  ASSERT_NE(PageEngine::halftoneIntent, nullptr);
  EXPECT_NE(PageEngine::halftoneIntent[0], nullptr);
}

// The rows gathered into the caller's buffer at 100 %: the blank outside the clip, the source
// pixels inside it, for a pixel's channels read in order (gathered together) and otherwise.
TEST_F(DualEngineControllerTest, GatheredInterleavedRowsHoldTheClipsPixelsAndTheBlank) {
  struct DualOrderCase {
    const char* name;
    int32_t source[4]; // the byte of the pixel each channel reads; -1: no data
  };
  const DualOrderCase cases[] = {
      {"in order", {0, 1, 2, 3}}, {"reversed", {3, 2, 1, 0}}, {"second without data", {0, -1, 2, 3}}};
  // The remainder lies in 0 to 250, so the bytes run from 1 to 251 and are never 0: byte 0 is 1,
  // byte 1 is 8, byte 36 is 252 % 251 + 1 = 2. A blank pixel therefore cannot be mistaken for a
  // source pixel.
  for (size_t v = 0; v < band_.size(); ++v) band_[v] = static_cast<uint8_t>(1 + v * 7 % 251);
  const int32_t left = 3, right = width_ - 5;
  for (const DualOrderCase& c : cases) {
    ResetParam(8);
    param_.inputChNum = 4;
    // A channel without data is a null pointer; the others start at their byte of the first pixel
    // and step by four, so "reversed" has channel 0 start at byte 3.
    for (int32_t j = 0; j < 4; ++j) param_.inputData[j] = c.source[j] < 0 ? nullptr : band_.data() + c.source[j];
    param_.clipRect[0] = left;
    param_.clipRect[2] = right;
    // Dirties the buffer so that the blank has to be written: a pixel outside the clip that
    // gathering merely skipped would still read 0xEE, or the previous case's value.
    std::fill(input_.begin(), input_.end(), 0xEE);
    ASSERT_EQ(controller_.StartPage(nullptr), 0u) << c.name;
    controller_.vPosition = 0; // each case gathers the band's first two rows
    ASSERT_EQ(controller_.DoConvertColor(&param_, &out_), 0u) << c.name;
    for (int32_t i = 0; i < 2; ++i)
      for (int32_t j = 0; j < 4; ++j) {
        // Treats the plane table as one flat run of slots, ink + 4 x row: channel 2 of row 1 is
        // slot 6.
        const uint8_t* row = (&param_.stackPlanes[0][0])[j + 4 * i];
        ASSERT_NE(row, nullptr) << c.name;
        for (int32_t k = 0; k < width_; ++k) {
          // The clip is half open: pixel 3 is the first inside and pixel width_ - 5 the first
          // outside. A channel without data is blank across the whole row.
          const bool inside = c.source[j] >= 0 && k >= left && k < right;
          // For "reversed", channel 0, row 1, pixel 3, this reads byte bpl + 3 * 4 + 3 = bpl + 15
          // of the band. The gathered row has the same step of four bytes from one pixel to the
          // next.
          const uint8_t expected = inside ? band_[static_cast<size_t>(i) * param_.bpl + k * 4 + c.source[j]] : 0;
          ASSERT_EQ(row[k * 4], expected) << c.name << " row " << i << " channel " << j << " pixel " << k;
        }
      }
  }
}

// Conversion works on pairs, so a single row yields no output and stays pending. Setting
// remainFlag on the same record tells the controller that no partner will come, and the next call
// converts the row alone.
TEST_F(DualEngineControllerTest, OnePendingLineWaitsForTheRemainderFlag) {
  ResetParam(1);
  ASSERT_EQ(controller_.StartPage(nullptr), 0u);
  ASSERT_EQ(controller_.DoConvertColor(&param_, &out_), 0u);
  EXPECT_EQ(out_.outputLineNum, 0);
  EXPECT_EQ(param_.pendingLines, 1);
  param_.remainFlag = 1;
  ASSERT_EQ(controller_.DoConvertColor(&param_, &out_), 0u);
  EXPECT_EQ(out_.outputLineNum, 1);
  // Still 1 after two calls, so the first call sent nothing to the engine and the row was not
  // converted twice.
  EXPECT_EQ(PageEngine::converted, 1);
}

// Separates a call with nothing to do from a refused one: a line pitch of 0 succeeds with no
// lines, while a vertical factor of 0 or null records give TROV_ERR_PARAM.
TEST_F(DualEngineControllerTest, RefusalsAndNoWork) {
  param_.bpl = 0;
  ASSERT_EQ(controller_.DoHalftone(&param_, &out_, 0), 0u);
  EXPECT_EQ(out_.outputLineNum, 0);
  ResetParam(8);
  param_.yExpand = 0;
  EXPECT_EQ(controller_.DoConvertColor(&param_, &out_), TROV_ERR_PARAM);
  EXPECT_EQ(controller_.DoHalftone(nullptr, nullptr, 1), TROV_ERR_PARAM);
  uint32_t expansion = 0;
  ASSERT_EQ(controller_.GetInputBufferExpansion(&expansion), 0u);
  EXPECT_EQ(expansion, 1u);
}

TEST_F(DualEngineControllerTest, RowsOutsideTheCallersBuffersGetNoPointer) {
  // A buffer of one row: the second row's planes are left without a pointer, not written past.
  input_.assign(input_.size() / 2, 0);
  // The size has to shrink along with the vector, since it is what tells the controller where the
  // buffer ends.
  param_.inputBuffer = input_.data();
  param_.inputBufferSize = static_cast<int32_t>(input_.size());
  // The call still succeeds although the second row does not fit; a missing pointer is the only
  // sign of it.
  ASSERT_EQ(controller_.DoConvertColor(&param_, &out_), 0u);
  // The table is [ink + ink count x row] over the 40 slots.
  EXPECT_NE(param_.stackPlanes[0][0], nullptr);
  // Slot 4 is ink 0 + 4 inks x row 1, the first plane of the second row.
  EXPECT_EQ(param_.stackPlanes[0][4], nullptr);
}

// Fails one engine at a time and expects the same answer for either, so an error from the second
// engine is not lost behind the first one's 0.
TEST_F(DualEngineControllerTest, TheFirstEnginesEndPageFailureWins) {
  PageEngine::endPageCode[0] = 81001;
  // 81001 is 0x13C69, which shares no bit with 0x7F100000, so the result is 0x7F113C69 and the
  // engine's code can still be read from it.
  EXPECT_EQ(controller_.EndPage(), 81001u | 0x7F100000u);
  PageEngine::endPageCode[0] = 0;
  PageEngine::endPageCode[1] = 81001;
  EXPECT_EQ(controller_.EndPage(), 81001u | 0x7F100000u);
}

TEST_F(DualEngineControllerTest, WithoutA239OutputTheLayerPlaneIsLeftAlone) {
  out_.inkNum = 4;
  for (int32_t i = 0; i < 4; ++i) out_.inkCode[i] = i + 1;
  // Every line pointer is null and the inks are 1 to 4, so success here means that the call
  // returned without needing a plane to write.
  uint8_t* lines[kHtifOutputLineSlots] = {};
  EXPECT_EQ(controller_.GenerateLayerInk239(&out_, lines), 0u);
  EXPECT_EQ(controller_.GenerateLayerInk239(nullptr, lines), TROV_ERR_PARAM);
}

TEST(DualEngineLayers, ALayerWriting239TurnsTheGeneratedPlaneOn) {
  SampleConversion sample;
  sample.Param()->ht_dual_engine = 1;
  // The layer is tied to the first sample ink, not to 239; it is the kind set on the next line
  // that brings 239 in.
  sample.Store().Ints(855, {sample.Inks()[0]});
  sample.Store().Ints(864, {6}); // the layer kind whose output ink is 239
  sample.Store().Int(856, 50);
  sample.Store().Int(857, 50);
  sample.Store().Ints(531, sample.Inks());
  // Declares the entry with its type but stores no values in it.
  sample.Store().Declare(1664, kParamUint8Array);
  DualEngineController controller(true, false);
  controller.SetEngineFactory(MakePageEngine);
  ASSERT_EQ(controller.InitializeController(sample.Param()), 0u);
  ASSERT_EQ(controller.StartPage(nullptr), 0u);
  EXPECT_TRUE(controller.Generates239());
  ASSERT_NE(controller.Builder().LayerSet(), nullptr);
}

// A page whose conversion writes ink 239 among its outputs: the layer table of kind 6 rewrites the
// 239 plane of every converted row from the other inks' total, and leaves the other planes.
TEST(DualEngineLayers, TheGenerated239PlaneOfAConvertedPage) {
  SampleConversion sample;
  std::vector<int32_t> inks = sample.Inks();
  // Appended last, so 239 has index n - 1 and its plane is the last of each row's n lines; the
  // checks below rely on that.
  inks.push_back(239);
  const int32_t n = static_cast<int32_t>(inks.size());
  sample.Param()->ht_dual_engine = 1;
  sample.SetConversionInks(inks);
  sample.Store().Ints(786, inks); // the printer, source and halftone lists carry 239 too
  sample.Store().Ints(518, inks);
  sample.Store().Ints(1595, inks);
  sample.Store().Ints(1596, inks);
  sample.Store().Ints(855, {239});
  sample.Store().Ints(864, {6});
  sample.Store().Int(856, 50);
  sample.Store().Int(857, 50);
  sample.Store().Ints(531, sample.Inks());
  sample.Store().Declare(1664, kParamUint8Array);
  DualEngineController controller(true, false);
  controller.SetEngineFactory(MakePageEngine);
  // The substitute engine has to report as many inks as the job lists while the controller
  // initialises.
  PageEngine::orderCount = n;
  const TrovResult init = controller.InitializeController(sample.Param());
  // Put back before the result is asserted, since a failing ASSERT leaves the test at once and
  // later tests would inherit n.
  PageEngine::orderCount = 4;
  ASSERT_EQ(init, 0u);
  ASSERT_EQ(controller.StartPage(nullptr), 0u);
  ASSERT_TRUE(controller.Generates239());
  const auto& layers = controller.Builder().Layers();
  ASSERT_EQ(layers.size(), 1u);
  ASSERT_EQ(layers[0]->outCode, 239);
  ASSERT_EQ(layers[0]->inkIndex, n - 1);
  ASSERT_EQ(controller.outputInkCount, n);

  const int32_t width = dotscreentest::kSampleWidth;
  uint32_t size = 0;
  ASSERT_EQ(controller.GetInputBufferSize(&size, 2), 0u);
  std::vector<uint8_t> input(size, 0);
  ASSERT_EQ(controller.GetIntentBufferSize(&size, 2), 0u);
  std::vector<uint8_t> intent(size, 0);
  std::vector<uint8_t> band(static_cast<size_t>(width) * 4 * 8, 0x40);
  // Sized with n, because a fifth ink adds a further line to each of the two rows.
  std::vector<uint8_t> output(static_cast<size_t>(controller.outputRowBytes) * 2 * n * 4 + 64, 0);
  HTIF_DO_PARAM param{};
  param.inputData[0] = band.data();
  param.inputChNum = 1;
  param.bpl = param.h_data_size = width * 4;
  param.width = width;
  param.height = 8;
  param.yExpand = 1;
  param.clipRect[2] = width;
  param.clipRect[3] = 8;
  param.inputBuffer = input.data();
  param.inputBufferSize = static_cast<int32_t>(input.size());
  param.intentBuffer = intent.data();
  param.intentBufferSize = static_cast<int32_t>(intent.size());
  HTIF_DO_OUTPUT out{};
  out.outputData = output.data();
  // Makes the substitute engine write known bytes, 0x30 + ink, over the first 8 bytes of each
  // line, so the planes have a total that can be computed below.
  PageEngine::fillSlots = n;
  PageEngine::fillBytes = 8;
  const TrovResult r = controller.DoConvertColor(&param, &out);
  // Cleared before the result is asserted, for the same reason as orderCount above.
  PageEngine::fillSlots = PageEngine::fillBytes = 0;
  ASSERT_EQ(r, 0u);
  ASSERT_GT(out.outputLineNum, 0);
  ASSERT_EQ(out.inkNum, n);
  EXPECT_EQ(out.inkCode[n - 1], 239);
  // The line size covers the n inks of a row, so the share of one ink must hold the 8 bytes that
  // are filled and compared.
  ASSERT_GE(out.outputLineSize / n, 8);

  // Every other ink keeps the converted byte; the 239 plane holds the layer byte of their total.
  std::vector<uint8_t> pixel(static_cast<size_t>(n), 0);
  for (int32_t k = 0; k + 1 < n; ++k) pixel[static_cast<size_t>(k)] = static_cast<uint8_t>(0x30 + k);
  pixel[static_cast<size_t>(n - 1)] = static_cast<uint8_t>(0x30 + n - 1);
  const int64_t total = controller.Builder().SumMap()->Total(pixel.data());
  // The expected byte is looked up in the controller's own sum map and layer table, so it follows
  // the job settings instead of being fixed here.
  const uint8_t expected =
      tone::LayerByte(tone::LayerSetTable(controller.Builder().LayerSet(), 0), layers[0]->Size(), total);
  // If the two were equal, an untouched 239 plane would pass the comparison below.
  EXPECT_NE(expected, 0x30 + n - 1) << "the check needs a layer byte other than the converted one";
  for (int32_t row = 0; row < out.outputLineNum; ++row)
    for (int32_t k = 0; k < n; ++k) {
      const uint8_t* line = out.outputLines[row * n + k];
      ASSERT_NE(line, nullptr) << row << " " << k;
      for (int32_t x = 0; x < 8; ++x)
        EXPECT_EQ(line[x], k + 1 < n ? 0x30 + k : expected) << row << " " << k << " " << x;
    }
}

// A stacked base converting two bands of a conversion with the engine: the clip's columns of its
// ink lines hold what a conversion of whole rows whose pixels outside the clip are blank holds,
// also for the row a band leaves pending until the next band, whose clip is another.
TEST(DualEngineConversion, AClipsColumnsHoldTheValuesOfWholeRowsConverted) {
  const int32_t width = dotscreentest::kSampleWidth;
  struct ClipBand {
    int32_t left, right, top, height;
  };
  // Three rows per band is deliberate: with two rows taken at a time, the first band leaves row 2
  // over, to be paired with row 3 under a different clip.
  const ClipBand bands[] = {{10, 40, 0, 3}, {31, 90, 3, 3}};
  std::vector<std::vector<uint8_t>> pixels;
  for (const ClipBand& b : bands) {
    std::vector<uint8_t> rows(static_cast<size_t>(width) * 4 * b.height);
    // A fixed multiplicative scramble, so neighbouring pixels differ and both runs see the same
    // bytes; byte 0 is 0 and byte 1 is 187.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    pixels.push_back(rows);
  }
  // The ink lines of each converted row pair, by conversion of the clips or of whole rows.
  const auto convert = [&](bool clipped) {
    SampleConversion sample;
    sample.Param()->ht_dual_engine = 1;
    sample.Param()->ht_mode = kModeConvertOnly;
    DualEngineController controller(true, false);
    EXPECT_EQ(controller.InitializeController(sample.Param()), 0u);
    EXPECT_EQ(controller.StartPage(nullptr), 0u);
    uint32_t size = 0;
    EXPECT_EQ(controller.GetInputBufferSize(&size, 2), 0u);
    // The filler is neither blank nor reset between bands: columns the gathering fails to blank
    // would show up in the comparison, and the row left over from the first band must survive here
    // until the second.
    std::vector<uint8_t> input(size, 0x77);
    EXPECT_EQ(controller.GetIntentBufferSize(&size, 2), 0u);
    std::vector<uint8_t> intent(size, 0);
    const int64_t f = controller.outputRowBytesPerInk;
    std::vector<uint8_t> output(static_cast<size_t>(f * controller.outputInkCount * 2), 0x55);
    std::vector<std::vector<uint8_t>> converted;
    for (size_t n = 0; n < std::size(bands); ++n) {
      const ClipBand& b = bands[n];
      // Works on a copy, so the source pixels stay intact for the other run. For whole rows,
      // pixels outside the clip are zeroed first: x counts pixels through the band, so x = width +
      // 5 is column 5 of row 1, left of the first clip's 10, and loses its four bytes.
      std::vector<uint8_t> band = pixels[n];
      if (!clipped)
        for (int32_t x = 0; x < width * b.height; ++x)
          if (x % width < b.left || x % width >= b.right) std::fill_n(band.begin() + 4 * x, 4, 0);
      // Made anew for each band, so the pending row is carried by the controller and the shared
      // buffers, not by this record.
      HTIF_DO_PARAM param{};
      for (int32_t c = 0; c < 4; ++c) param.inputData[c] = band.data() + c;
      param.inputChNum = 4;
      param.bpl = param.h_data_size = width * 4;
      param.width = width;
      param.xOffset = 0;
      param.yOffset = b.top;
      param.height = b.height;
      param.yExpand = 1;
      param.clipRect[0] = clipped ? b.left : 0;
      param.clipRect[1] = b.top;
      param.clipRect[2] = clipped ? b.right : width;
      param.clipRect[3] = b.top + b.height;
      param.inputBuffer = input.data();
      param.inputBufferSize = static_cast<int32_t>(input.size());
      param.intentBuffer = intent.data();
      param.intentBufferSize = static_cast<int32_t>(intent.size());
      // Two calls use up a band. The first band gives rows 0-1 and then nothing, as row 2 waits;
      // the second gives rows 2-3 and then rows 4-5.
      for (int32_t call = 0; call < 2; ++call) {
        HTIF_DO_OUTPUT out{};
        out.outputData = output.data();
        EXPECT_EQ(controller.DoConvertColor(&param, &out), 0u) << controller.Message();
        if (out.outputLineNum == 0) continue;
        EXPECT_EQ(out.outputLineNum, 2);
        // Cuts each line to the current band's columns. For the pair of rows 2 and 3 that is 31 to
        // 89, so row 2 is also compared at columns 40 to 89, which its own clip left blank.
        for (int32_t line = 0; line < 2 * controller.outputInkCount; ++line)
          converted.emplace_back(output.begin() + line * f + b.left, output.begin() + line * f + b.right);
      }
    }
    return converted;
  };
  const auto clipped = convert(true);
  const auto whole = convert(false);
  ASSERT_EQ(clipped.size(), 3u * 2 * 4) << "rows 0-1, the first band's row 2 with the second's row 3, rows 4-5";
  // Fatal, because the loop below indexes both lists with the same number.
  ASSERT_EQ(clipped.size(), whole.size());
  for (size_t line = 0; line < clipped.size(); ++line) EXPECT_EQ(clipped[line], whole[line]) << "line " << line;
}

TEST(DualEngineLayers, InputExpansionIsTheEnginesFactorUnchanged) {
  SampleConversion sample;
  sample.Param()->ht_dual_engine = 1;
  sample.Store().Int(1566, 360); // half the image resolution: 0x20001
  DualEngineController controller(true, false);
  controller.SetEngineFactory(MakePageEngine);
  ASSERT_EQ(controller.InitializeController(sample.Param()), 0u);
  uint32_t expansion = 0;
  ASSERT_EQ(controller.GetInputBufferExpansion(&expansion), 0u);
  // 0x20001 holds 2 in its upper 16 bits and 1 in its lower 16, and the controller passes it on in
  // that form; the fixture's unscaled job gives plain 1.
  EXPECT_EQ(expansion, 0x20001u);
}

} // namespace
} // namespace halftone
