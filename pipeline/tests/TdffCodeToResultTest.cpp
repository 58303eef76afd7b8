#include <gtest/gtest.h>

#include "TdffCodeToResult.h"
#include "common/TrovException.h"

namespace {

TEST(TdffCodeToResult, ClassFromTheFamilyNibbleSixAndTheCodeKept) {
  struct Case {
    TdffResult tdff;
    TrovResult result;
  };
  const Case cases[] = {
      {TDFF_OK, 0},
      {TDFF_ERR_FILE, 0x05601000},
      {TDFF_ERR_FILE_OPEN, 0x06601100},
      {TDFF_ERR_FILE_READ, 0x07601200},
      {TDFF_ERR_FILE_WRITE, 0x08601300},
      {TDFF_ERR_ALLOC_MEM, 0x09602000},
      {TDFF_ERR_MEMORY_ACCESS, 0x09602001},
      {TDFF_ERR_PARAM, 0x0A603000},
      {TDFF_ERR_INSUFFICENT_BUFFER, 0x02603100},
      {TDFF_ERR_NOTSUPPORT, 0x03603200},
      {TDFF_ERR_UNKNOWN, 0x7F60FFFF},
      {0x4400, 0x7F604400},
  };
  for (const Case& c : cases) EXPECT_EQ(pipeline::TdffCodeToResult(c.tdff), c.result) << std::hex << c.tdff;
}

TEST(TrovException, CarriesItsCodeAndItsName) {
  const trov::TrovException e(TROV_ERR_PARAM_OUTRANGE);
  const trov::TrovException copy = e;
  EXPECT_EQ(copy.Code(), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_STREQ(copy.what(), "TROV_ERR_PARAM_OUTRANGE");
  EXPECT_EQ(trov::TrovGuard([]() -> TrovResult { throw std::out_of_range("x"); }), TROV_ERR_INTERNAL);
  EXPECT_EQ(trov::TrovGuard([]() -> TrovResult { throw trov::TrovException(TROV_ERR_MEMORY); }),
            TROV_ERR_MEMORY);
}

} // namespace
