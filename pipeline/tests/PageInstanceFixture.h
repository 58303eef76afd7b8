#pragma once
// An instance over recording controllers whose print-mode file also declares the values a page
// start stores, with a job open on demand and chartgen's chart shape at the sample's resolution.
#include "InstanceFixture.h"
#include "TrovParamIds.h"
#include "testkit/PageBuilder.h"

namespace pipeline::test {

inline testkit::PmiDeclaration Bytes(int32_t id, std::string name) {
  testkit::PmiDeclaration d = testkit::PmiDeclaration::Int32Array(id, std::move(name), {});
  d.typeCode = kParamUint8Array;
  d.allowEmpty = 1;
  return d;
}

inline testkit::PmiDeclaration Ints32(int32_t id, std::string name, std::vector<int32_t> values) {
  testkit::PmiDeclaration d = testkit::PmiDeclaration::Int32Array(id, std::move(name), values);
  d.allowEmpty = 1;
  return d;
}

class PageInstanceFixture : public InstanceFixture {
protected:
  // extra: further declarations of a test.
  void PageResources(const std::function<void(testkit::PmiBuilder&)>& extra = {},
                     const std::string& settings = "PM=.\\pmi.tdf\n") {
    Resources([&](testkit::PmiBuilder& b) {
      using testkit::PmiDeclaration;
      b.Declare(PmiDeclaration::Int32(paramid::kPaperSizeId, "PAPER_ID", 0))
          .Declare(PmiDeclaration::Int32(paramid::kPaperWidth, "PAPER_X", 0))
          .Declare(PmiDeclaration::Int32(paramid::kPaperHeight, "PAPER_Y", 0))
          .Declare(PmiDeclaration::Int32(paramid::kPageSetupValue2341, "SIZE_X_DOTS", 0))
          .Declare(PmiDeclaration::Int32(paramid::kPageSetupValue2342, "SIZE_Y_DOTS", 0))
          .Declare(PmiDeclaration::Int32(paramid::kConversionSetupValue, "CONV_SETUP", -1))
          .Declare(PmiDeclaration::Int32(paramid::kInstanceValue1660, "COLOR_REPRO", -1))
          .Declare(PmiDeclaration::Int32(paramid::kRepeatMode, "REPEAT_MODE", 0))
          .Declare(PmiDeclaration::Int32(paramid::kRepeatSupported, "REPEAT_SUPPORTED", 1))
          .Declare(Bytes(paramid::kPageSetupList1297, "PAGE_SETUP"))
          .Declare(Bytes(1072, "PAGE_SETUP_1"))
          .Declare(Bytes(1076, "PAGE_SETUP_2"))
          .Declare(Bytes(1077, "PAGE_SETUP_A"))
          .Declare(Bytes(1078, "PAGE_SETUP_B"));
      if (extra) extra(b);
    }, settings);
  }
  void Job() {
    ASSERT_EQ(Create(), TROV_OK) << TraceFile("ErrStrInfo.log");
    ASSERT_EQ(TROV_StartJob(handle_), TROV_OK) << Details();
  }
  uint32_t StartPage(testkit::Page& page) {
    return TROV_StartPage(handle_, &page.base, page.ImageCount(), page.images.data(), page.ConvCount(),
                          page.convs.data());
  }
  void Set(int32_t id, int32_t value) { ASSERT_EQ(Instance().Store().SetValue(id, &value, 1, false), TROV_OK) << id; }
  void SetBytes(int32_t id, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(Instance().Store().SetValue(id, bytes.data(), static_cast<int32_t>(bytes.size()), false), TROV_OK) << id;
  }
  std::vector<uint8_t> BytesOf(int32_t id) {
    int32_t count = 0;
    Instance().Store().GetValues(id, nullptr, &count, false);
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    if (count > 0) Instance().Store().GetValues(id, bytes.data(), &count, false);
    return bytes;
  }
  // A one-image CMYK page of the sample inks.
  static testkit::Page OneImagePage(int32_t dataType = 2, std::vector<int32_t> codes = {51}) {
    testkit::PageBuilder b;
    b.Paper(0, 100, 100).Image(dataType, std::move(codes), 100, 64).Conversion(0, {100}, 0);
    return b.Build();
  }
};

} // namespace pipeline::test
