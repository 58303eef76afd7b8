// The exports over a pipeline instance with recording controllers: the call order as callers meet
// it, each export's checks in order with their messages, and the error record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "PageInstanceFixture.h"
#include "TrovMessages.h"

namespace pipeline::test {
namespace {

// INKSET_ALL(prt), which every store converts.
constexpr int32_t kInkSetPublicId = 528;

class InstanceExports : public PageInstanceFixture {
protected:
  void SetUp() override { PageResources(); }
};

TEST_F(InstanceExports, CallOrderAsCallersMeetIt) {
  Job();
  EXPECT_EQ(TROV_StartJob(handle_), TROV_ERR_SEQUENCE);
  testkit::Page page = OneImagePage();
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  const int32_t value = 1;
  EXPECT_EQ(TROV_SetValue(handle_, 258, &value, 1), TROV_ERR_SEQUENCE);
  int32_t count = 4, read[4] = {};
  EXPECT_EQ(TROV_GetValue(handle_, kInkSetPublicId, read, &count), TROV_OK) << Details();
  // A failed page end keeps the page open; the job cannot end until it succeeds.
  journal_->results["EndPage(0)"] = TROV_ERR_SPOOL;
  journal_->failuresLeft["EndPage(0)"] = 1;
  EXPECT_EQ(TROV_EndPage(handle_, 0), TROV_ERR_SPOOL);
  EXPECT_EQ(TROV_EndJob(handle_), TROV_ERR_SEQUENCE);
  EXPECT_EQ(TROV_EndPage(handle_, 0), TROV_OK);
  testkit::Band band = testkit::MakeBand({{0, 0, 100, 8}}, 4, 4);
  EXPECT_EQ(TROV_BandOut2(handle_, 1, band.areas.data(), 1, band.bitmaps2.data(), 0), TROV_ERR_SEQUENCE);
  ASSERT_EQ(TROV_StartRepeatMode(handle_), TROV_OK) << Details();
  EXPECT_EQ(TROV_DoRepeat(handle_), TROV_ERR_SEQUENCE);
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  std::vector<uint8_t> in(8), out(8);
  BandBmpInfo inBmp{in.data(), 8, 0}, outBmp{out.data(), 8, 0};
  EXPECT_EQ(TROV_PrvGetIDFData1(handle_, &outBmp, &inBmp), TROV_ERR_SEQUENCE);
  // Deletion does not ask the call order.
  EXPECT_EQ(TROV_DeleteInstance(handle_), TROV_OK);
  handle_ = nullptr;
}

TEST_F(InstanceExports, RefusalRecordsZeroAndSuccessClearsTheRecordAndTheText) {
  Job();
  const int32_t bad = -1;
  EXPECT_EQ(TROV_SetValue(handle_, 258, &bad, -1), TROV_ERR_PARAM_OUTRANGE);
  uint32_t sub = 1, detail = 1;
  EXPECT_EQ(Details(&sub, &detail), "SetValue num(-1) < 0\n");
  EXPECT_EQ(TROV_GetErrDetails(handle_, nullptr, nullptr, nullptr), TROV_OK);
  EXPECT_EQ(Details(), "SetValue num(-1) < 0\n") << "the query changes nothing";
  int32_t count = 4, read[4] = {};
  ASSERT_EQ(TROV_GetValue(handle_, kInkSetPublicId, read, &count), TROV_OK);
  EXPECT_EQ(Details(&sub, &detail), "");
  EXPECT_EQ(sub, 0u);
  EXPECT_EQ(detail, 0u);
  EXPECT_EQ(TROV_StartJob(handle_), TROV_ERR_SEQUENCE);
  Details(&sub, &detail);
  EXPECT_EQ(sub, 0u);
}

struct ExportCheck {
  const char* name;
  std::function<uint32_t(TROV_HANDLE)> call;
  uint32_t code;
  std::string message;
};

TEST_F(InstanceExports, EachExportsChecksInOrderWithTheirMessages) {
  Job();
  int32_t buffer[4] = {};
  int32_t num = 4;
  const std::vector<ExportCheck> job = {
      {"GetValue without count", [&](TROV_HANDLE h) { return TROV_GetValue(h, 258, buffer, nullptr); },
       TROV_ERR_PARAM_NOT_SUPPORT, msg::kGetValueNumNull},
      {"GetValue unknown id", [&](TROV_HANDLE h) { num = 4; return TROV_GetValue(h, 99999, buffer, &num); },
       TROV_ERR_PARAM_OUTRANGE, msg::kParamIdConvert},
      {"SetValue negative", [&](TROV_HANDLE h) { return TROV_SetValue(h, 258, buffer, -2); }, TROV_ERR_PARAM_OUTRANGE,
       "SetValue num(-2) < 0\n"},
      {"EnumPmIndex null", [&](TROV_HANDLE h) { return TROV_EnumPmIndex(h, buffer, nullptr); },
       TROV_ERR_PARAM_NOT_SUPPORT, msg::kDataNumNull},
      {"EnumPmInfoID null", [&](TROV_HANDLE h) { return TROV_EnumPmInfoID(h, buffer, nullptr); },
       TROV_ERR_PARAM_NOT_SUPPORT, msg::kDataNumKxNull},
      {"EnumPmInfoID negative", [&](TROV_HANDLE h) { num = -1; return TROV_EnumPmInfoID(h, buffer, &num); },
       TROV_ERR_PARAM_OUTRANGE, ""},
      {"GetPmInfoValue null", [&](TROV_HANDLE h) { return TROV_GetPmInfoValue(h, 1, 258, buffer, nullptr); },
       TROV_ERR_PARAM_NOT_SUPPORT, msg::kDataNumKxNull},
      {"GetPmInfoValue unknown id", [&](TROV_HANDLE h) { num = 4; return TROV_GetPmInfoValue(h, 1, 99999, buffer, &num); },
       TROV_ERR_PARAM_OUTRANGE, msg::kPmInfoWrongId},
      {"PrvSetValue null", [&](TROV_HANDLE h) { return TROV_PrvSetValue(h, 258, nullptr, 1); },
       TROV_ERR_PARAM_NOT_SUPPORT, msg::kPrvValueNull},
      {"PrvSetValue zero", [&](TROV_HANDLE h) { return TROV_PrvSetValue(h, 258, buffer, 0); }, TROV_ERR_PARAM_OUTRANGE,
       "num(0) < 0\n"},
      {"PrvReqResourece size", [&](TROV_HANDLE h) { return TROV_PrvReqResourece(h, 0, buffer, nullptr); },
       TROV_ERR_PARAM_NOT_SUPPORT, ""},
      {"PrvReqResourece index", [&](TROV_HANDLE h) { return TROV_PrvReqResourece(h, -1, buffer, buffer); },
       TROV_ERR_PARAM_OUTRANGE, ""},
      {"PrvReqResourece buffer", [&](TROV_HANDLE h) { return TROV_PrvReqResourece(h, 0, nullptr, buffer); },
       TROV_ERR_BUFFER_SIZE, ""},
      {"PrvPrepareReqResource", [&](TROV_HANDLE h) { return TROV_PrvPrepareReqResource(h); }, TROV_OK, ""},
      {"StartPage base", [&](TROV_HANDLE h) { return TROV_StartPage(h, nullptr, 0, nullptr, 0, nullptr); },
       TROV_ERR_PARAM_NOT_SUPPORT, msg::kBaseInfoNull},
      {"StartPage images", [&](TROV_HANDLE h) {
         BASE_INFO base{};
         return TROV_StartPage(h, &base, 0, nullptr, 0, nullptr);
       }, TROV_ERR_PARAM_NOT_SUPPORT, msg::kImageInfoNull},
      {"StartPage conversions", [&](TROV_HANDLE h) {
         BASE_INFO base{};
         IMAGE_INFO image{};
         return TROV_StartPage(h, &base, 1, &image, 0, nullptr);
       }, TROV_ERR_PARAM_NOT_SUPPORT, msg::kConvInfoNull},
      {"StartRepeatMode unsupported", [&](TROV_HANDLE h) {
         Set(paramid::kRepeatSupported, 0);
         return TROV_StartRepeatMode(h);
       }, TROV_ERR_SEQUENCE, msg::kRepeatNotSupported},
  };
  for (const ExportCheck& c : job) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(handle_), c.code);
    if (!c.message.empty()) {
      EXPECT_EQ(Details(), c.message);
    }
  }
  // Handle and band pointer checks come before the frame and record nothing.
  AreaInfo area{};
  BandBmpInfo bmp{};
  for (auto call : std::vector<std::function<uint32_t()>>{
           [&] { return TROV_BandOut(handle_, 1, nullptr, 1, &bmp); },
           [&] { return TROV_BandOut(handle_, 1, &area, 1, nullptr); },
           [&] { return TROV_StartJob(nullptr); },
           [&] { return TROV_GetErrDetails(nullptr, nullptr, nullptr, nullptr); },
           [&] { return TROV_NozzleDataOutIA(); }, [&] { return TROV_SetOutputBufferIA(); },
           [&] { return TROV_GetNozzleNoIA(); }}) {
    EXPECT_EQ(call(), TROV_ERR_PARAM_NOT_SUPPORT);
  }
  int32_t out = 0;
  EXPECT_EQ(TROV_PrvGetIDFData2(handle_, &out, &out, nullptr, &out), TROV_ERR_INTERNAL);
  EXPECT_EQ(TROV_PrvGetIDFData1(handle_, nullptr, &bmp), TROV_ERR_INTERNAL);
}

TEST_F(InstanceExports, BandChecksInOrder) {
  Job();
  testkit::Page page = OneImagePage();
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  testkit::Band band = testkit::MakeBand({{0, 0, 100, 8}}, 4, 4);
  struct BandCase {
    const char* name;
    int32_t areas;
    int32_t bitmaps;
    std::function<void(testkit::Band&)> change;
    std::string message;
  };
  const std::vector<BandCase> cases = {
      {"no area", 0, 1, {}, "area_info num(0) >= 1\n"},
      {"areas over 282", 11, 1, {}, "area_info num(11) <= 10\n"},
      {"no bitmap", 1, 0, {}, "bandbmp_info num(0) >= 1\n"},
      {"bitmaps over 283", 1, 11, {}, "bandbmp_info num(11) <= 10\n"},
      {"line bytes", 1, 1, [](testkit::Band& b) { b.bitmaps2[0].bytes_for_next_line = 0; },
       "bandbmp_info[0].bytes_for_next_line(0) >= 1]\n"},
  };
  for (const BandCase& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::Band b = testkit::MakeBand({{0, 0, 100, 8}}, 4, 4);
    if (c.change) c.change(b);
    std::vector<AreaInfo> areas(static_cast<size_t>(std::max(c.areas, 1)), b.areas[0]);
    std::vector<BandBmpInfo2> bitmaps(static_cast<size_t>(std::max(c.bitmaps, 1)), b.bitmaps2[0]);
    EXPECT_EQ(TROV_BandOut2(handle_, c.areas, areas.data(), c.bitmaps, bitmaps.data(), 0), TROV_ERR_PARAM_OUTRANGE);
    EXPECT_EQ(Details(), c.message);
  }
  EXPECT_EQ(TROV_BandOut(handle_, 1, band.areas.data(), 2, band.bitmaps.data()), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_EQ(Details(), "image_info_num(1) != bandbmp_info_num(2)\n");
  BandBmpInfo noBits{nullptr, 400, 0};
  EXPECT_EQ(TROV_BandOut(handle_, 1, band.areas.data(), 1, &noBits), TROV_ERR_PARAM_NOT_SUPPORT);
  EXPECT_EQ(Details(), msg::kBandOutBitsNull);
  EXPECT_FALSE(journal_->Called("BandOut"));
  ASSERT_EQ(TROV_BandOut2(handle_, 1, band.areas.data(), 1, band.bitmaps2.data(), 1), TROV_OK) << Details();
  EXPECT_EQ(journal_->bandLast, 1);
  EXPECT_EQ(journal_->bandChannels.at(0), (std::vector<uint8_t*>(band.channels[0]->begin(), band.channels[0]->end())));
}

TEST_F(InstanceExports, EmptyBandsReachNoController) {
  Job();
  testkit::PageBuilder b;
  b.Paper(0, 100, 100).Image(2, {51}, 100, 64).Image(2, {51}, 100, 64).Conversion(0, {100}, 0).Conversion(1, {100}, 0);
  testkit::Page page = b.Build();
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  // The first area is unclipped, so the second's clip is not checked: its clipped height is 0.
  testkit::Band band = testkit::MakeBand({{0, 0, 50, 8}, {50, 0, 100, 8}}, 4, 4);
  band.areas[0].clip_rect = {-1, -1, -1, -1};
  band.areas[1].clip_rect = {0, 4, 50, 4};
  EXPECT_EQ(TROV_BandOut2(handle_, 2, band.areas.data(), 2, band.bitmaps2.data(), 0), TROV_OK) << Details();
  EXPECT_FALSE(journal_->Called("BandOut"));
}

TEST_F(InstanceExports, IdfDataConvertsEachPixelAndCopiesOnlyItsOutputBytes) {
  Job();
  testkit::PageBuilder b;
  b.Paper(0, 100, 100).Image(2, {51}, 100, 64).Conversion(0, {100}, 0);
  testkit::Page page = b.Build();
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  // The module writes 8 bytes a pixel; the conversion's four inks take 4 a pixel.
  journal_->idfBytesWritten = 8;
  std::vector<uint8_t> in = {10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0};
  std::vector<uint8_t> out(12 + 1, 0xEE);
  BandBmpInfo inBmp{in.data(), 12, 0}, outBmp{out.data(), 12, 0};
  EXPECT_EQ(TROV_PrvGetIDFData1(handle_, &outBmp, &inBmp), TROV_OK);
  EXPECT_EQ(out, (std::vector<uint8_t>{10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33, 0xEE}));
  BandBmpInfo nullBits{nullptr, 6, 0};
  EXPECT_EQ(TROV_PrvGetIDFData1(handle_, &nullBits, &inBmp), TROV_ERR_PARAM_NOT_SUPPORT);
}

// Runs of equal pixels (a long one whose end is the last pixel but one, found in the bytes after
// the last whole word) come out as pixel-by-pixel conversion gives them, into a separate buffer and in place.
TEST_F(InstanceExports, IdfDataGivesEveryPixelOfARunItsConversionAlsoInPlace) {
  Job();
  testkit::PageBuilder b;
  b.Paper(0, 100, 100).Image(2, {51}, 100, 64).Conversion(0, {100}, 0);
  testkit::Page page = b.Build();
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  std::vector<uint8_t> in;
  const uint8_t firsts[] = {10, 10, 10, 20, 20, 30, 10, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 41};
  for (size_t i = 0; i < std::size(firsts); ++i) in.insert(in.end(), {firsts[i], 0, 0, 0});
  std::vector<uint8_t> expected;
  for (size_t i = 0; i < std::size(firsts); ++i)
    for (uint8_t k = 0; k < 4; ++k) expected.push_back(static_cast<uint8_t>(firsts[i] + k));
  std::vector<uint8_t> out(in.size() + 1, 0xEE);
  const auto bytes = static_cast<int32_t>(in.size());
  BandBmpInfo inBmp{in.data(), bytes, 0}, outBmp{out.data(), bytes, 0};
  EXPECT_EQ(TROV_PrvGetIDFData1(handle_, &outBmp, &inBmp), TROV_OK);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), expected);
  EXPECT_EQ(out.back(), 0xEE);
  BandBmpInfo sameBmp{in.data(), bytes, 0};
  EXPECT_EQ(TROV_PrvGetIDFData1(handle_, &sameBmp, &inBmp), TROV_OK);
  EXPECT_EQ(in, expected);
}

// Only the refusal and the page without a source image go unrecorded: a conversion that fails
// with the bare internal code is recorded like any other, and the pixel table of the trace
// follows the record also after a failure.
TEST_F(InstanceExports, IdfDataRecordsEveryConversionResultAndTracesItsPixelsAfterIt) {
  TraceTo(0x100);
  Job();
  testkit::PageBuilder b;
  b.Paper(0, 100, 100).Image(2, {51}, 100, 64).Conversion(0, {100}, 0);
  testkit::Page page = b.Build();
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  std::vector<uint8_t> in = {10, 0, 0, 0, 20, 0, 0, 0};
  std::vector<uint8_t> out(8, 0);
  BandBmpInfo inBmp{in.data(), 8, 0}, outBmp{out.data(), 8, 0};
  journal_->results["GetIDFData1"] = 0x7F100005;
  EXPECT_EQ(TROV_PrvGetIDFData1(handle_, &outBmp, &inBmp), 0x7F100005u);
  uint32_t sub = 0, detail = 0;
  Details(&sub, &detail);
  EXPECT_EQ(sub, 0x00100000u);
  EXPECT_EQ(detail, 5u);
  journal_->results["GetIDFData1"] = TROV_ERR_INTERNAL;
  EXPECT_EQ(TROV_PrvGetIDFData1(handle_, &outBmp, &inBmp), static_cast<uint32_t>(TROV_ERR_INTERNAL));
  Details(&sub, &detail);
  EXPECT_EQ(sub, 0u) << "the failed conversion is recorded";
  EXPECT_EQ(detail, 0u);
  const std::string trace = TraceFile("API.log");
  const std::string failed = "\tInput Color Num = 4\n\tSize = 2 pixel\n\n\t10\t0\t0\t0\t:\t0\t0\t0\t0\n"
                             "\t20\t0\t0\t0\t:\t0\t0\t0\t0\n\t return_code = 7F000000h(2130706432)\n\n";
  EXPECT_NE(trace.find(failed), std::string::npos) << trace;
  journal_->results.erase("GetIDFData1");
  EXPECT_EQ(TROV_PrvGetIDFData1(handle_, &outBmp, &inBmp), TROV_OK);
}

TEST_F(InstanceExports, IdfDataWithoutAColourImageIsTheFullInternalCode) {
  Job();
  testkit::PageBuilder b;
  b.Paper(0, 100, 100).Image(3, {100}, 100, 64).Conversion(0, {100}, 0);
  testkit::Page page = b.Build();
  ASSERT_EQ(StartPage(page), TROV_OK) << Details();
  std::vector<uint8_t> in(8), out(8);
  BandBmpInfo inBmp{in.data(), 8, 0}, outBmp{out.data(), 8, 0};
  EXPECT_EQ(TROV_PrvGetIDFData1(handle_, &outBmp, &inBmp), 0x7F000000u);
}

} // namespace
} // namespace pipeline::test
