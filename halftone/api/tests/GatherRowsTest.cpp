// The rows the single-engine controller hands its engine, against a plain gather written from the
// rule: random clips, offsets and vertical scales at 150 %, one half, two and 100 %, for
// interleaved and planar input; the clip's top and bottom rows; the blank of rows outside it.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "HalftoneController.h"
#include "SampleConversion.h"
#include "StubEngine.h"

namespace halftone {
namespace {

using dotscreentest::SampleConversion;

// What the engine is handed by the last halftoning call: per row and input channel, the row's
// `h_size_max` samples read at the image record's pixel step.
struct Handed {
  ControllerImageRecord image{};
  int32_t channels = 4;
  int32_t vPosition = -1, vSize = 0;
  std::vector<std::vector<std::vector<uint8_t>>> rows;
};

class CapturingEngine final : public dotscreentest::StubEngine {
public:
  static inline Handed seen;
  int32_t VEX_CPR_CreateInstanceEx(const ControllerImageRecord* image, const EngineHalftoneRecord*,
                                   const OptionSetting*, const EngineCallbackSet*, int32_t) override {
    seen.image = *image;
    return 0;
  }
  int32_t VEX_CPR_Halftone(uint8_t* const*, int32_t*, const uint8_t* const* input, const uint8_t* const*, int32_t,
                           int32_t, int32_t vSize, int32_t vPosition) override {
    seen.vPosition = vPosition;
    seen.vSize = vSize;
    seen.rows.assign(static_cast<size_t>(vSize), {});
    for (int32_t i = 0; i < vSize; ++i)
      for (int32_t p = 0; p < seen.channels; ++p) {
        std::vector<uint8_t> samples;
        if (const uint8_t* row = input[p + seen.channels * i]; row != nullptr)
          for (int32_t k = 0; k < seen.image.h_size_max; ++k) samples.push_back(row[k * seen.image.pixel_offset]);
        seen.rows[static_cast<size_t>(i)].push_back(std::move(samples));
      }
    return 0;
  }
};

std::unique_ptr<EngineApi> MakeCapturing() { return std::make_unique<CapturingEngine>(); }

// A band of random pixels, `bytesPerPixel` = channel count for interleaved pixels, 1 for planes.
struct Band {
  Band(int32_t width, int32_t height, int32_t channels, int32_t bytesPerPixel, uint32_t seed)
      : pixels(static_cast<size_t>(width) * height * channels) {
    std::mt19937 random(seed);
    for (auto& v : pixels) v = static_cast<uint8_t>(1 + random() % 254); // never a blank
    const bool planar = bytesPerPixel < channels;
    for (int32_t c = 0; c < channels; ++c)
      param.inputData[c] = pixels.data() + (planar ? static_cast<size_t>(c) * width * height : static_cast<size_t>(c));
    param.inputChNum = channels;
    param.bpl = planar ? width : width * channels;
    param.h_data_size = param.bpl;
    param.width = width;
    param.height = height;
    param.yExpand = 100;
    param.clipRect[2] = width;
    param.clipRect[3] = height;
  }
  std::vector<uint8_t> pixels;
  HTIF_DO_PARAM param{};
};

// One gathered row by the rule: the blank left of the clip, mapped source pixels inside it, the
// blank up to the scaled width, then the last of those repeated up to `h_size_max`.
std::vector<uint8_t> PlainRow(const uint8_t* src, int32_t bpp, int32_t scale, int32_t width, int32_t hSizeMax,
                              int32_t left, int32_t right, int32_t xOffset, uint8_t blank) {
  std::vector<uint8_t> d(static_cast<size_t>(hSizeMax));
  const int32_t a = left * scale / 100, b = right * scale / 100, e = width * scale / 100;
  for (int32_t k = 0; k < hSizeMax; ++k) {
    if (k < a) {
      d[k] = blank;
    } else if (k < b) {
      const int32_t i = (left - xOffset) * scale / 100 + (k - a);
      d[k] = i >= 0 && i < e ? src[i * 100 / scale * bpp] : blank;
    } else if (k < e) {
      d[k] = blank;
    } else {
      d[k] = d[e - 1];
    }
  }
  return d;
}

class GatherRowsTest : public ::testing::Test {
protected:
  TrovResult Init(SampleConversion& sample, SingleEngineController& controller, int32_t channels) {
    CapturingEngine::seen = Handed{};
    CapturingEngine::seen.channels = channels;
    controller.SetEngineFactory(MakeCapturing);
    const TrovResult r = controller.InitializeController(sample.Param());
    return r != TROV_OK ? r : controller.StartPage(nullptr);
  }
  HTIF_DO_OUTPUT Output(const SingleEngineController& controller) {
    buffer_.assign(static_cast<size_t>(controller.outputRowBytes) * 2, 0);
    HTIF_DO_OUTPUT out{};
    out.outputData = buffer_.data();
    out.bufferHeight = 2;
    return out;
  }
  std::vector<uint8_t> buffer_;
};

TEST_F(GatherRowsTest, GatheredRowsEqualAPlainGatherOnRandomClipsOffsetsAndScales) {
  struct Case {
    const char* name;
    int32_t hResolution; // against the image's 720: 150 %, one half, two, 100 %
    int32_t bytesPerPixel;
    int32_t width;
    int32_t scale; // the controller's own expansion
  };
  const Case cases[] = {
      {"150 % interleaved", 1080, 4, 37, 150}, {"150 % planar", 1080, 1, 50, 150},
      {"half interleaved", 360, 4, 37, 100},   {"half planar", 360, 1, 21, 100},
      {"x2 interleaved", 1440, 4, 40, 100},    {"x2 planar", 1440, 1, 33, 100},
      {"100 % interleaved", 720, 4, 29, 100},
  };
  std::mt19937 random(11);
  for (const Case& c : cases) {
    SampleConversion sample;
    sample.Store().Int(1566, c.hResolution);
    sample.Param()->p_image_info->image_size_x = c.width;
    sample.Param()->p_image_info->bytes_for_next_pixel = c.bytesPerPixel;
    SingleEngineController controller;
    ASSERT_EQ(Init(sample, controller, 4), 0u) << c.name;
    const int32_t hSizeMax = CapturingEngine::seen.image.h_size_max;
    const int32_t evenWidth = c.hResolution == 360 ? (c.width + 1) / 2 * 2 : c.width;
    ASSERT_EQ(hSizeMax, evenWidth * c.scale / 100) << c.name;
    for (int trial = 0; trial < 24; ++trial) {
      const int32_t ye = trial % 2 == 0 ? 100 : 200;
      const int32_t left = static_cast<int32_t>(random() % c.width);
      const int32_t right = left + static_cast<int32_t>(random() % (c.width - left + 1));
      const int32_t xOffset = static_cast<int32_t>(random() % (left + 1));
      const int32_t top = static_cast<int32_t>(random() % 3);
      // The clip of a trial twice over, on two bands: the second gather rewrites only what changes.
      for (int again = 0; again < 2; ++again) {
        Band band(c.width, 8, 4, c.bytesPerPixel, static_cast<uint32_t>(random()));
        HTIF_DO_PARAM& p = band.param;
        p.yExpand = ye;
        p.xOffset = xOffset;
        p.clipRect[0] = left;
        p.clipRect[1] = top;
        p.clipRect[2] = right;
        p.clipRect[3] = top + 3;
        controller.vPosition = 0;
        HTIF_DO_OUTPUT out = Output(controller);
        ASSERT_EQ(controller.DoHalftone(&p, &out, 0), 0u) << c.name;
        ASSERT_EQ(out.outputLineNum, 2) << c.name;
        const int32_t first = (top * ye + 99) / 100; // the position raised to the clip's top
        EXPECT_EQ(CapturingEngine::seen.vPosition, first) << c.name;
        ASSERT_EQ(CapturingEngine::seen.rows.size(), 2u) << c.name;
        for (int32_t i = 0; i < 2; ++i) {
          const int32_t r = (first + i) * 100 / ye;
          for (int32_t j = 0; j < 4; ++j) {
            const uint8_t* src = p.inputData[j] + static_cast<int64_t>(p.bpl) * r;
            EXPECT_EQ(CapturingEngine::seen.rows[i][j],
                      PlainRow(src, c.bytesPerPixel, c.scale, c.width, hSizeMax, left, right, xOffset, 0))
                << c.name << " row " << i << " channel " << j << " clip " << left << ".." << right << " offset "
                << xOffset << " yExpand " << ye << " pass " << again;
          }
        }
      }
    }
  }
}

// Interleaved channels are gathered a pixel at a time only where each reads the source byte
// beside the one before it: channels in another order, and a channel without data, are gathered
// as the rule has them all the same.
TEST_F(GatherRowsTest, InterleavedChannelsReadOutOfOrderOrMissingAreGatheredByTheRule) {
  struct OrderCase {
    const char* name;
    int32_t source[4]; // the byte of the pixel each channel reads; -1: no data
    int32_t scale;     // the image's horizontal resolution against 720
  };
  const OrderCase cases[] = {
      {"in order", {0, 1, 2, 3}, 720},       {"two swapped", {1, 0, 2, 3}, 720},
      {"reversed 150 %", {3, 2, 1, 0}, 1080}, {"one twice", {0, 1, 1, 3}, 720},
      {"third without data", {0, 1, -1, 3}, 720},
  };
  for (const OrderCase& c : cases) {
    SampleConversion sample;
    sample.Store().Int(1566, c.scale);
    const int32_t width = 41;
    sample.Param()->p_image_info->image_size_x = width;
    SingleEngineController controller;
    ASSERT_EQ(Init(sample, controller, 4), 0u) << c.name;
    const int32_t hSizeMax = CapturingEngine::seen.image.h_size_max;
    const int32_t scale = c.scale * 100 / 720;
    Band band(width, 2, 4, 4, 9);
    HTIF_DO_PARAM& p = band.param;
    for (int32_t j = 0; j < 4; ++j) p.inputData[j] = c.source[j] < 0 ? nullptr : band.pixels.data() + c.source[j];
    p.clipRect[0] = 3;
    p.clipRect[2] = width - 5;
    HTIF_DO_OUTPUT out = Output(controller);
    ASSERT_EQ(controller.DoHalftone(&p, &out, 0), 0u) << c.name;
    ASSERT_EQ(CapturingEngine::seen.rows.size(), 2u) << c.name;
    for (int32_t i = 0; i < 2; ++i)
      for (int32_t j = 0; j < 4; ++j) {
        const std::vector<uint8_t> expected =
            p.inputData[j] == nullptr
                ? std::vector<uint8_t>(static_cast<size_t>(hSizeMax), 0)
                : PlainRow(p.inputData[j] + static_cast<int64_t>(p.bpl) * i, 4, scale, width, hSizeMax, 3,
                           width - 5, 0, 0);
        EXPECT_EQ(CapturingEngine::seen.rows[i][j], expected) << c.name << " row " << i << " channel " << j;
      }
  }
}

TEST_F(GatherRowsTest, RowsAboveTheClipAreSkippedAndRowsBelowItAreNotGathered) {
  SampleConversion sample;
  SingleEngineController controller;
  ASSERT_EQ(Init(sample, controller, 4), 0u);
  Band band(dotscreentest::kSampleWidth, 6, 4, 4, 7);
  band.param.clipRect[1] = 3;
  band.param.clipRect[3] = 4;
  HTIF_DO_OUTPUT out = Output(controller);
  ASSERT_EQ(controller.DoHalftone(&band.param, &out, 0), 0u);
  EXPECT_EQ(out.outputLineNum, 0); // row 3 alone: it waits for a second
  EXPECT_EQ(controller.vPosition, 3);
  EXPECT_EQ(controller.gathered, 1);
  ASSERT_EQ(controller.DoHalftone(nullptr, &out, 1), 0u);
  EXPECT_EQ(out.outputLineNum, 1);
  EXPECT_EQ(out.vPos, 3);
  ASSERT_EQ(CapturingEngine::seen.rows.size(), 1u);
  const uint8_t* row3 = band.param.inputData[0] + 3 * band.param.bpl;
  EXPECT_EQ(CapturingEngine::seen.rows[0][0], PlainRow(row3, 4, 100, dotscreentest::kSampleWidth,
                                                      dotscreentest::kSampleWidth, 0, dotscreentest::kSampleWidth, 0, 0));
  // The clip ends at row 4: the same band again gathers nothing.
  ASSERT_EQ(controller.DoHalftone(&band.param, &out, 0), 0u);
  EXPECT_EQ(out.outputLineNum, 0);
  EXPECT_EQ(controller.gathered, 0);
  // A vertical scale below 1 scales nothing.
  band.param.yExpand = 0;
  EXPECT_EQ(controller.DoHalftone(&band.param, &out, 0), TROV_ERR_PARAM);
}

// The row buffers are had at a page's first gather: a page that gathers nothing needs none, and
// each later page's gathers, and the flush of a row left pending, give the rows the rule gives.
TEST_F(GatherRowsTest, EachPagesFirstGatherHasItsBuffersAndGathersByTheRule) {
  SampleConversion sample;
  SingleEngineController controller;
  ASSERT_EQ(Init(sample, controller, 4), 0u);
  ASSERT_EQ(controller.EndPage(), 0u); // a worker without rows on its page
  const int32_t width = dotscreentest::kSampleWidth;
  for (int page = 0; page < 2; ++page) {
    ASSERT_EQ(controller.StartPage(nullptr), 0u);
    controller.vPosition = 0;
    Band band(width, 3, 4, 4, static_cast<uint32_t>(20 + page));
    HTIF_DO_OUTPUT out = Output(controller);
    ASSERT_EQ(controller.DoHalftone(&band.param, &out, 0), 0u) << page;
    ASSERT_EQ(out.outputLineNum, 2) << page;
    ASSERT_EQ(controller.DoHalftone(&band.param, &out, 0), 0u) << page; // row 2 waits for a second
    ASSERT_EQ(controller.gathered, 1) << page;
    ASSERT_EQ(controller.DoHalftone(nullptr, &out, 1), 0u) << page;
    ASSERT_EQ(out.outputLineNum, 1) << page;
    ASSERT_EQ(CapturingEngine::seen.rows.size(), 1u) << page;
    for (int32_t j = 0; j < 4; ++j)
      EXPECT_EQ(CapturingEngine::seen.rows[0][j],
                PlainRow(band.param.inputData[j] + 2 * band.param.bpl, 4, 100, width, width, 0, width, 0, 0))
          << page << " channel " << j;
    ASSERT_EQ(controller.EndPage(), 0u);
  }
}

// What a gather writes of a row: the clip alone of a row still as it was had zeroed (for a blank
// of 0), both clips where the row held the same layout with another clip, every column once rows
// were laid out anew over written bytes or the row held another kind of layout.
TEST(GatheredRowLayouts, ARowIsWrittenWholeUnlessWhatItHoldsOutsideTheClipsIsKnown) {
  uint8_t rows[2] = {};
  const auto layout = [&](int which, int32_t left, int32_t right, uint8_t fill = 0, int32_t step = 1) {
    return GatheredRowLayout{&rows[which], GatheredRowLayout::kExpanded, left, right, 100, 100, 100, step, fill, 100};
  };
  const auto parts = [](const RowColumns& c) {
    std::vector<int64_t> v{c.whole ? 1 : 0};
    for (const ColumnRange& p : c.parts)
      if (!p.Empty()) v.insert(v.end(), {p.from, p.to});
    return v;
  };
  GatheredRowLayouts layouts;
  EXPECT_EQ(parts(layouts.ColumnsToWrite(layout(0, 10, 20))), (std::vector<int64_t>{1, 0, 100})); // not had zeroed
  layouts.Forget();
  layouts.HadZeroed();
  EXPECT_EQ(parts(layouts.ColumnsToWrite(layout(0, 10, 20))), (std::vector<int64_t>{0, 10, 20}));
  EXPECT_EQ(parts(layouts.ColumnsToWrite(layout(1, 10, 20, 0xFF))), (std::vector<int64_t>{1, 0, 100}));
  EXPECT_EQ(parts(layouts.ColumnsToWrite(layout(0, 60, 70))), (std::vector<int64_t>{0, 10, 20, 60, 70}));
  EXPECT_EQ(parts(layouts.ColumnsToWrite(layout(0, 65, 80))), (std::vector<int64_t>{0, 60, 80}));
  EXPECT_EQ(parts(layouts.ColumnsToWrite(layout(0, 30, 100))), (std::vector<int64_t>{0, 30, 100})); // to the end
  EXPECT_EQ(parts(layouts.ColumnsToWrite(layout(0, 30, 40, 0, 2))), (std::vector<int64_t>{1, 0, 100}));
  layouts.Forget(); // laid out anew before anything was written: the rows are still zero
  EXPECT_EQ(parts(layouts.ColumnsToWrite(layout(0, 10, 20))), (std::vector<int64_t>{0, 10, 20}));
  layouts.NoteWritten();
  layouts.Forget();
  EXPECT_EQ(parts(layouts.ColumnsToWrite(layout(1, 10, 20))), (std::vector<int64_t>{1, 0, 100}));
}

// A row left pending by one band, completed by a band whose clip starts below the next row: that
// row lies outside the clip and takes the blank of the image's type.
TEST_F(GatherRowsTest, RowsOutsideTheClipTakeTheBlankOfTheImageType) {
  struct Case {
    const char* name;
    int32_t dataType;
    std::vector<int32_t> channelCodes;
    uint8_t blank;
  };
  const Case cases[] = {{"CMYK", 2, {4, 5, 6, 7}, 0x00}, {"RGB", 1, {0, 1, 2}, 0xFF}};
  for (const Case& c : cases) {
    SampleConversion sample;
    const int32_t channels = static_cast<int32_t>(c.channelCodes.size());
    std::vector<int32_t> codes = c.channelCodes;
    IMAGE_INFO* image = sample.Param()->p_image_info;
    image->data_type = c.dataType;
    image->data_ch_num = channels;
    image->bytes_for_next_pixel = channels;
    image->p_data_ch_code = codes.data();
    sample.Store().Ints(517, {0, 1, 2, 3}); // RGBSET_ALL; code 3 is the attribute plane's
    sample.Store().Int(1575, 3);
    SingleEngineController controller;
    ASSERT_EQ(Init(sample, controller, channels), 0u) << c.name;
    const int32_t width = dotscreentest::kSampleWidth;
    Band first(width, 1, channels, channels, 3);
    HTIF_DO_OUTPUT out = Output(controller);
    ASSERT_EQ(controller.DoHalftone(&first.param, &out, 0), 0u) << c.name;
    ASSERT_EQ(controller.gathered, 1) << c.name;
    Band second(width, 3, channels, channels, 4);
    second.param.yOffset = 1;
    second.param.clipRect[1] = 2;
    second.param.clipRect[3] = 4;
    ASSERT_EQ(controller.DoHalftone(&second.param, &out, 0), 0u) << c.name;
    ASSERT_EQ(out.outputLineNum, 2) << c.name;
    ASSERT_EQ(CapturingEngine::seen.rows.size(), 2u) << c.name;
    for (int32_t j = 0; j < channels; ++j) {
      EXPECT_EQ(CapturingEngine::seen.rows[0][j],
                PlainRow(first.param.inputData[j], channels, 100, width, width, 0, width, 0, c.blank))
          << c.name << " channel " << j;
      EXPECT_EQ(CapturingEngine::seen.rows[1][j], std::vector<uint8_t>(static_cast<size_t>(width), c.blank))
          << c.name << " channel " << j;
    }
  }
}

// Ink planes whose layer codes map more channels than the image has: the pixel step passes a
// plane row's width, and the gather stops at the end of its buffer instead of writing past it.
TEST_F(GatherRowsTest, PlaneRowsOfAStepWiderThanOneStayInsideTheirBuffer) {
  SampleConversion sample;
  // Two of the sample's four inks as planes, the other two written by layers: a step of two.
  const std::vector<int32_t> inks = dotscreentest::SampleInkCodes();
  ASSERT_EQ(inks.size(), 4u);
  std::vector<int32_t> codes(inks.begin(), inks.begin() + 2);
  IMAGE_INFO* image = sample.Param()->p_image_info;
  image->data_type = 3;
  image->data_ch_num = 2;
  image->bytes_for_next_pixel = 1;
  image->p_data_ch_code = codes.data();
  sample.Store().Ints(855, std::vector<int32_t>(inks.begin() + 2, inks.end()));
  sample.Store().Int(1577, 0);
  sample.Store().Ints(531, codes); // the limited inks, which layers ask for
  SingleEngineController controller;
  ASSERT_EQ(Init(sample, controller, 0), 0u);
  ASSERT_GT(CapturingEngine::seen.image.pixel_offset, 1);
  for (const bool blank : {false, true}) {
    Band band(dotscreentest::kSampleWidth, 2, 2, 1, 5);
    if (blank) band.param.clipRect[1] = band.param.clipRect[3] = 8; // both rows outside the clip
    controller.vPosition = 0;
    controller.gathered = 0;
    HTIF_DO_OUTPUT out = Output(controller);
    EXPECT_EQ(controller.DoHalftone(&band.param, &out, 0), 0u) << blank;
  }
}

} // namespace
} // namespace halftone
