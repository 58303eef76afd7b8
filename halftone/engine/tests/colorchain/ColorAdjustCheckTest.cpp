// ValidateColorAdjust: one field per case, the code recorded.
#include <gtest/gtest.h>

#include "ColorAdjustCheck.h"
#include "EngineCodes.h"
#include "EngineError.h"

namespace halftone {
namespace {

// Fields run gamma, brightness, contrast, saturation, then three more. The valid rows sit on the
// limits: gamma -1 or 50 to 300, the other six -50 to 50, ends included. One step outside, such as
// gamma 49 or brightness 51, must be refused. A monochrome job accepts gamma, brightness and
// contrast, but no nonzero value in the last four fields.
TEST(ColorAdjustCheckTest, CodesPerField) {
  struct Case {
    ColorAdjust adjust;
    bool monochrome;
    int32_t code; // 0: valid
  };
  const Case cases[] = {
      {{-1, 0, 0, 0, 0, 0, 0}, false, 0},
      {{300, 50, -50, 50, -50, 50, -50}, false, 0},
      {{50, 0, 0, 0, 0, 0, 0}, true, 0},
      {{-1, 10, 20, 0, 0, 0, 0}, true, 0},
      {{-1, 51, 0, 0, 0, 0, 0}, false, kColorAdjustRange},
      {{-1, 0, -51, 0, 0, 0, 0}, false, kColorAdjustRange},
      {{-1, 0, 0, 51, 0, 0, 0}, false, kColorAdjustRange},
      {{-1, 0, 0, 0, -51, 0, 0}, false, kColorAdjustRange},
      {{-1, 0, 0, 0, 0, 51, 0}, false, kColorAdjustRange},
      {{-1, 0, 0, 0, 0, 0, -51}, false, kColorAdjustRange},
      {{49, 0, 0, 0, 0, 0, 0}, false, kColorAdjustGamma},
      {{301, 0, 0, 0, 0, 0, 0}, false, kColorAdjustGamma},
      {{0, 0, 0, 0, 0, 0, 0}, false, kColorAdjustGamma},
      {{-1, 0, 0, 1, 0, 0, 0}, true, kColorAdjustMonochrome},
      {{-1, 0, 0, 0, 1, 0, 0}, true, kColorAdjustMonochrome},
      {{-1, 0, 0, 0, 0, -1, 0}, true, kColorAdjustMonochrome},
      {{-1, 0, 0, 0, 0, 0, 1}, true, kColorAdjustMonochrome},
  };
  for (const Case& c : cases) {
    // Reset for each row, so that a valid row has to leave 0 and cannot inherit the previous row's
    // code.
    RecordEngineError(0);
    EXPECT_EQ(ValidateColorAdjust(c.adjust, c.monochrome), c.code == 0 ? 0 : 1) << c.code;
    EXPECT_EQ(LastEngineError(), c.code);
  }
  RecordEngineError(0);
}

} // namespace
} // namespace halftone
