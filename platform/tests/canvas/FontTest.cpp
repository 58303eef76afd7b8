/*
 * Opens the Gothic font file that the platform finds and checks the sizes its text measures at,
 * then checks that unusable files and sizes are refused. Sizes are given as a cell height and an
 * average character width in pixels, and a width of 0 keeps the face's own proportions. A refused
 * open returns null and leaves a message in the error string.
 */
#include "platform/Font.h"

#include <gtest/gtest.h>

#include "testkit/TempDir.h"

namespace {

// A failure is recorded here but does not end the calling test, since a fatal assertion cannot be
// used in a function that returns a value; callers must check for null before using the font.
std::unique_ptr<platform::Font> OpenGothic(int32_t height, int32_t width) {
  std::string error;
  auto font = platform::Font::Open(platform::FindGothicFontFile(), height, width, error);
  EXPECT_NE(font, nullptr) << error;
  return font;
}

TEST(Font, GothicIsFoundAndScaledByCellHeightAndAverageWidth) {
  ASSERT_FALSE(platform::FindGothicFontFile().empty());
  auto natural = OpenGothic(50, 0);
  auto wide = OpenGothic(50, 50);
  auto narrow = OpenGothic(50, 25);
  ASSERT_TRUE(natural && wide && narrow);

  for (const auto* font : {natural.get(), wide.get(), narrow.get()}) {
    EXPECT_EQ(font->CellHeight(), 50);
    EXPECT_EQ(font->Measure("").cx, 0);
    EXPECT_EQ(font->Measure("Ab").cy, 50);
  }
  // Half-width characters of this face are half as wide as its average character.
  EXPECT_NEAR(wide->Measure("0").cx, 50, 1);
  EXPECT_NEAR(narrow->Measure("0").cx, 25, 1);
  // Own proportions: a half-width character is half an em, a little less than half the cell.
  EXPECT_GE(natural->Measure("0").cx, 20);
  EXPECT_LE(natural->Measure("0").cx, 25);
  // Whole-pixel advances add up.
  EXPECT_EQ(wide->Measure("400").cx, 3 * wide->Measure("4").cx);
}

TEST(Font, RefusesWhatItCannotUse) {
  testkit::TempDir dir;
  const std::string notAFont = dir.Write("fake.ttf", "this is not a font");
  const std::string gothic = platform::FindGothicFontFile();
  // Each row spoils one argument and keeps the others usable, so a refusal can be traced to it.
  // The two size rows go just one pixel over the limit.
  struct Case {
    const char* name;
    std::string file;
    int32_t height, width;
  } cases[] = {
      {"missing file", dir.File("missing.ttf"), 50, 50},
      {"empty path", "", 50, 50},
      {"not a font", notAFont, 50, 50},
      {"no height", gothic, 0, 50},
      {"negative width", gothic, 50, -1},
      {"too tall", gothic, platform::kMaxFontPixels + 1, 50},
      {"too wide", gothic, 50, platform::kMaxFontPixels + 1},
  };
  for (const Case& c : cases) {
    // A new string for each row, so a message from an earlier refusal cannot satisfy the check
    // below.
    std::string error;
    EXPECT_EQ(platform::Font::Open(c.file, c.height, c.width, error), nullptr) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

} // namespace
