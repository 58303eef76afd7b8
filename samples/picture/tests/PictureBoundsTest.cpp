// What a ".prn" claims does not size the tool's memory: a page whose planes or picture would pass
// their bounds, or a file that never ends, is refused with one line and exit 1 before it takes
// the memory, under an address-space limit far below what the claims would take.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PictureLayout.h"
#include "PrnPicture.h"
#include "testkit/ChildProcess.h"
#include "testkit/TempDir.h"

namespace {

// The sanitizers reserve more address space than any limit here leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kBoundsRunUnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kBoundsRunUnderSanitizer = true;
#else
constexpr bool kBoundsRunUnderSanitizer = false;
#endif
#else
constexpr bool kBoundsRunUnderSanitizer = false;
#endif

// Far less than the gigabyte the pages below would take on their claims.
constexpr uint64_t kBoundsAddressLimit = uint64_t{768} << 20;

// One line of cyan, `dots` dots of two bits, then a paper feed of `rows` rows and the same line:
// a page of dots x (rows + 1) in a few hundred bytes.
std::vector<uint8_t> TwoLinesApart(uint32_t dots, uint32_t rows) {
  std::vector<uint8_t> page = {0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0x14, 0x14}; // ESC ( D: 720 dpi dots
  const uint32_t bytes = dots / 4;
  auto line = [&] {
    const uint8_t header[] = {0x1B, 0x69, 1, 0x00, 0x02, static_cast<uint8_t>(bytes), static_cast<uint8_t>(bytes >> 8), 1, 0};
    page.insert(page.end(), std::begin(header), std::end(header));
    page.insert(page.end(), bytes, 0xFF);
    page.push_back(0x0D);
  };
  line();
  const uint8_t feed[] = {0x1B, 0x28, 0x76, 0x04, 0x00, static_cast<uint8_t>(rows), static_cast<uint8_t>(rows >> 8),
                          static_cast<uint8_t>(rows >> 16), static_cast<uint8_t>(rows >> 24)};
  page.insert(page.end(), std::begin(feed), std::end(feed));
  line();
  return page;
}

TEST(PictureBounds, AClaimedPageBeyondTheBoundsIsRefusedBeforeItTakesTheMemory) {
  if (kBoundsRunUnderSanitizer) GTEST_SKIP() << "an address-space limit leaves a sanitizer no room";
  testkit::TempDir dir;
  const struct {
    const char* name;
    std::string path;
    const char* message; // a part of the one line; null: drawn
  } cases[] = {
      // 1000 x 1,000,001 dots: 1 GB of plane within the bound, a picture a million rows tall.
      {"a feed of a million rows", dir.Write("tall.prn", TwoLinesApart(1000, 1000000)), "too long to draw"},
      // 40000 x 30001 dots: 1.2 GB of plane.
      {"planes past the bound", dir.Write("wide.prn", TwoLinesApart(40000, 30000)), "too large to draw"},
      {"a file without end", "/dev/zero", "cannot read /dev/zero"},
      {"a page within the bounds", dir.Write("small.prn", TwoLinesApart(4000, 100)), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ChildProcess run;
    ASSERT_TRUE(run.Start(PRNPICTURE_PATH, {c.path}, dir.Path(), dir.File("out.log"), {0, kBoundsAddressLimit}));
    const testkit::ChildOutcome outcome = run.Wait();
    const std::string printed = testkit::ReadFileText(dir.File("out.log"));
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.signal << ": " << printed;
    EXPECT_EQ(outcome.exitCode, c.message == nullptr ? 0 : 1) << printed;
    if (c.message != nullptr) {
      EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
      EXPECT_FALSE(std::filesystem::exists(prnpicture::PicturePathFor(c.path)));
    }
  }
}

TEST(PictureBounds, TheBoundsFollowTheLayoutOfThePicture) {
  using prnpicture::PageTooLargeToDraw;
  // 4 inks of a 44-inch page at 720 dpi, 14400 rows: 1.8 GB of planes.
  EXPECT_NE(PageTooLargeToDraw(31680, 14400, 4, 20, 20), "");
  EXPECT_EQ(PageTooLargeToDraw(31680, 1800, 4, 20, 20), "");
  // Cells of 2 x 2 dots make a picture of 16000 rows from 32000; a row more is too many.
  EXPECT_EQ(PageTooLargeToDraw(8000, prnpicture::kTallestPicture * 2, 1, 20, 20), "");
  EXPECT_NE(PageTooLargeToDraw(8000, prnpicture::kTallestPicture * 2 + 1, 1, 20, 20), "");
  // Dots half as wide as tall: cells of 2 columns are 1 row tall.
  EXPECT_NE(PageTooLargeToDraw(8000, prnpicture::kTallestPicture + 1, 1, 10, 20), "");
  EXPECT_NE(PageTooLargeToDraw(uint64_t{1} << 40, 1, 1, 20, 20), "");
}

} // namespace
