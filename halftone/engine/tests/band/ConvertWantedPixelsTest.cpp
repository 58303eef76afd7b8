// A conversion that wants only some pixels of its call: they get the ink values the whole call
// gives them, whatever the factor, the rows and the input, while the columns outside the stretch
// it separates stay as they were and the stretch stays near the wanted pixels.
#include <cstring>
#include <random>

#include "BandPathFixture.h"
#include "SeparationStage.h"

namespace halftone::test {
namespace {

// Converts the same two input rows twice, once for all pixels and once for a wanted range, and
// compares the ink planes byte by byte. Each job setting starts a job of its own, and each line
// number gets its own repeatable random input. SeparationReach tells which stretch a partial call
// may write: wanted columns must match the whole call, and columns outside the stretch must keep
// their pre-filled byte.
constexpr int32_t kWantedWidth = 200;
constexpr int32_t kWantedInks = 4;
constexpr uint8_t kUntouched = 0xEE;

// One combination of expansion factor, sample sizes and input pattern that the test starts a job
// with.
struct WantedJob {
  const char* name;
  int32_t factor;
  int32_t elementSize; // of the input samples
  int32_t planeSize;   // of the ink values
  // Both band rows then point at the same input memory, instead of holding equal copies.
  bool identicalRows;
  bool smooth; // patches of near colours, so that 2 x 2 blocks share their lookup
};

// Two rows of pixel-interleaved CMYK input.
std::vector<uint8_t> WantedInput(const WantedJob& job, uint32_t seed) {
  // The generator is seeded, so a line number gives the same input in every run.
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(static_cast<size_t>(2) * kWantedWidth * 4 * job.elementSize);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The pixel number wraps at the row width, so both rows have their patches at the same
    // columns. Patches are 23 pixels wide and take three levels in turn: pixel 50 is in patch 2,
    // so its channel 2 gets 80 + 120 plus noise of 0 to 5. The highest value, 120 + 120 + 5 = 245,
    // still fits a byte.
    const size_t sample = i / job.elementSize, channel = sample % 4, pixel = sample / 4 % kWantedWidth;
    bytes[i] = job.smooth ? static_cast<uint8_t>(40 * channel + 60 * (pixel / 23 % 3) + random() % 6)
                          : static_cast<uint8_t>(random());
  }
  return bytes;
}

class ConvertWantedPixelsTest : public BandPathTest {
protected:
  // Turns a pixel position into an output column. At half width an odd position rounds down, so
  // pixel 57 maps to column 28.
  int32_t Columns(const WantedJob& job, int32_t pixels) const {
    return job.factor == kHalfExpansion ? pixels / 2 : pixels * job.factor;
  }
  // The call [0, width) at line `line`, with the wanted pixels or all; every ink row pre-filled.
  std::vector<std::vector<uint8_t>> Convert(const WantedJob& job, const std::vector<uint8_t>& input, int32_t line,
                                            int32_t from, int32_t to) {
    std::vector<const uint8_t*> rows;
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t c = 0; c < 4; ++c)
        rows.push_back(input.data() + ((job.identicalRows ? 0 : r) * kWantedWidth * 4 + c) * job.elementSize);
    // Four ink rows for each of the two band rows, sized for the expanded width in bytes. The fill
    // marks columns that the conversion never reached.
    std::vector<std::vector<uint8_t>> out(
        2 * kWantedInks, std::vector<uint8_t>(static_cast<size_t>(Columns(job, kWantedWidth)) * job.planeSize, kUntouched));
    std::vector<void*> buffers;
    for (auto& row : out) buffers.push_back(row.data());
    int32_t start = 0, size = 0;
    // A wanted range of -1 to -1 asks for the whole call.
    EXPECT_EQ(RunConvertBand(Stages(), buffers.data(), &start, &size, rows.data(), nullptr, kWantedWidth, 0, 2, line,
                             from, to),
              0)
        << job.name;
    return out;
  }
};

TEST_F(ConvertWantedPixelsTest, WantedPixelsGetTheWholeCallsValuesAndNothingFarFromThemIsWritten) {
  const WantedJob jobs[] = {{"factor 1", 1, 1, 1, false, false},
                            {"factor 1, smooth", 1, 1, 1, false, true},
                            {"factor 2", 2, 1, 1, false, false},
                            {"factor 2, one row", 2, 1, 1, true, true},
                            {"factor 3, smooth", 3, 1, 1, false, true},
                            {"factor 4, one row", 4, 1, 1, true, false},
                            {"half width", kHalfExpansion, 1, 1, false, false},
                            {"half width, smooth", kHalfExpansion, 1, 1, false, true},
                            {"16-bit planes", 1, 1, 2, false, true},
                            {"16-bit planes, factor 2, one row", 2, 1, 2, true, false},
                            {"16-bit planes, half width", kHalfExpansion, 1, 2, false, true},
                            {"16-bit input and planes", 3, 2, 2, false, false}};
  // The ranges cover a single pixel, odd starts and ends that split a half-width pair, both edges
  // of the row, and an empty range.
  const std::pair<int32_t, int32_t> wanted[] = {{1, 2},   {3, 57},   {61, 130}, {5, kWantedWidth - 3},
                                                {kWantedWidth - 1, kWantedWidth}, {0, 77}, {90, 90}};
  for (const WantedJob& job : jobs) {
    EngineHalftoneRecord halftone = SampleRow();
    halftone.h_expansion = job.factor;
    EngineImageRecord image = CmykImage();
    image.element_size = job.elementSize;
    image.h_size_max = kWantedWidth;
    // The plane size goes in as the job's ink element size, so it decides whether the planes hold
    // 8-bit or 16-bit values.
    ASSERT_EQ(StartJob(halftone, image, job.planeSize), 0) << job.name << ": " << LastEngineError();
    for (int32_t line : {0, 7, 130}) {
      const std::vector<uint8_t> input = WantedInput(job, static_cast<uint32_t>(line) + 11);
      const auto whole = Convert(job, input, line, -1, -1);
      for (const auto& [from, to] : wanted) {
        const auto part = Convert(job, input, line, from, to);
        // These are the numbers Convert passes for the partial call. The row pointers can stay
        // null because the reach is worked out without reading pixels.
        const BandInput in{nullptr, nullptr, kWantedWidth, 0, 2, line, from, to};
        // The stretch may start up to 4 pixels before the wanted range and end up to 9 after it.
        // For 61 to 130 that allows a start from 57 to 61 and an end from 130 to 139.
        const PixelSpan reach = SeparationReach(Stages()->separation, in);
        EXPECT_LE(reach.first, from) << job.name;
        EXPECT_GE(reach.first, from - 4) << job.name;
        EXPECT_GE(reach.end, to) << job.name;
        EXPECT_LE(reach.end, to + 9) << job.name;
        const int32_t p = job.planeSize;
        const int32_t written[2] = {Columns(job, reach.first) * p, Columns(job, reach.end) * p};
        for (int32_t r = 0; r < 2 * kWantedInks; ++r)
          for (int32_t x = 0; x < Columns(job, kWantedWidth) * p; ++x) {
            // Bytes inside the stretch but outside the wanted range are not compared: the
            // conversion may write them, but their values are not promised.
            const uint8_t got = part[static_cast<size_t>(r)][static_cast<size_t>(x)];
            if (x >= Columns(job, from) * p && x < Columns(job, to) * p) {
              ASSERT_EQ(got, whole[static_cast<size_t>(r)][static_cast<size_t>(x)])
                  << job.name << ", line " << line << ", wanted " << from << "-" << to << ", row " << r << ", byte " << x;
            } else if (x < written[0] || x >= written[1]) {
              ASSERT_EQ(got, kUntouched) << job.name << ", wanted " << from << "-" << to << ", byte " << x;
            }
          }
      }
    }
  }
}

} // namespace
} // namespace halftone::test
