// Device links made by the profile writer, linked into a sampled transform and run through a
// context: identities on and off their grid, an affine link against the reference evaluator,
// and the refusals (wrong class, bad bytes, wrong formats, short strides).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "icc/transform/IccTransformApi.h"
#include "testkit/IccWriter.h"
#include "testkit/IccReference.h"

namespace icc {
namespace {

namespace tw = testkit::icc;

// A lut16 link whose CLUT stores f(node) for each output channel.
template <typename F>
tw::Bytes LutLink(const std::string& space, int channels, int grid, F f) {
  tw::LutTables lut;
  lut.inputs = lut.outputs = channels;
  lut.gridPoints = grid;
  lut.inputTables.assign(size_t(channels), {0, 65535});
  lut.outputTables.assign(size_t(channels), {0, 65535});
  size_t nodes = 1;
  for (int c = 0; c < channels; ++c) nodes *= size_t(grid);
  std::vector<double> x(static_cast<size_t>(channels));
  for (size_t n = 0; n < nodes; ++n) {
    size_t rest = n;
    for (int c = channels - 1; c >= 0; --c) {
      x[size_t(c)] = double(rest % size_t(grid)) / (grid - 1);
      rest /= size_t(grid);
    }
    for (int c = 0; c < channels; ++c)
      lut.clut.push_back(uint16_t(std::lround(std::clamp(f(x, c), 0.0, 1.0) * 65535)));
  }
  return tw::IccProfileWriter(2, "link", space, space).Tag("A2B0", tw::Mft2Tag(lut)).Build();
}

double Identity(const std::vector<double>& x, int c) { return x[size_t(c)]; }
double Affine(const std::vector<double>& x, int c) {
  double s = 0.1 + 0.05 * c;
  for (size_t k = 0; k < x.size(); ++k) s += (k == size_t(c) ? 0.7 : 0.04) * x[k];
  return s;
}

// Opens, links and keeps a profile and its transform.
struct Linked {
  explicit Linked(const tw::Bytes& b, int32_t level = 2) : bytes(b) {
    const IccProfileSource source{kIccSourceMemory, bytes.data(), int32_t(bytes.size())};
    opened = IccOpenProfile(&source, &profile);
    if (opened != 0) return;
    IccProfileEntry entry{profile, 0};
    IccTransformOptions options{};
    options.flags = kIccOptBlackHandling;
    linked = IccCreateTransform(&entry, 1, level, &options, &transform);
  }
  ~Linked() {
    if (transform) IccDeleteTransform(transform);
    IccFreeProfile(profile);
  }
  tw::Bytes bytes;
  IccProfile* profile = nullptr;
  IccTransform* transform = nullptr;
  int32_t opened = -1, linked = -1;
};

IccLineFormat Format(int32_t width, int32_t channels, int32_t code8, int32_t code16, int32_t bits) {
  const int32_t stride = width * channels * 2;
  const int32_t code = bits == 8 ? code8 : code16;
  return {width, 1, stride, stride, code, channels, code, channels};
}

// Runs `in` (one sample per channel, in 0..65535 units of the depth) through the transform.
std::vector<uint16_t> RunLine(IccTransform* t, int32_t channels, int32_t bits, const std::vector<uint16_t>& in) {
  const int32_t width = int32_t(in.size()) / channels;
  const IccLineFormat f = channels == 4 ? Format(width, 4, 9, 11, bits) : Format(width, 3, 0, 4, bits);
  IccContext* context = nullptr;
  EXPECT_EQ(IccCreateContext(t, &f, 0, &context), 0);
  if (!context) return {};
  std::vector<uint16_t> out(in.size());
  if (bits == 8) {
    std::vector<uint8_t> in8(in.begin(), in.end()), out8(size_t(f.outputStride));
    in8.resize(size_t(f.inputStride));
    EXPECT_EQ(IccTransformLines(context, 1, in8.data(), out8.data()), 0);
    for (size_t i = 0; i < out.size(); ++i) out[i] = out8[i];
  } else {
    EXPECT_EQ(IccTransformLines(context, 1, in.data(), out.data()), 0);
  }
  EXPECT_EQ(IccDeleteContext(context), 0);
  return out;
}

TEST(IccLinkTest, IdentityLinksKeepGridCoordinatesAndMoveOthersByAtMostOneCode) {
  struct Case {
    const char* space;
    int channels;
    int bits;
  } cases[] = {{"RGB ", 3, 8}, {"RGB ", 3, 16}, {"CMYK", 4, 8}, {"CMYK", 4, 16}};
  for (const Case& c : cases) {
    Linked link(LutLink(c.space, c.channels, 17, Identity));
    ASSERT_EQ(link.linked, 0) << c.space;
    ASSERT_NE(link.transform, nullptr);
    EXPECT_EQ(link.transform->stage->clut.gridSizes[0], 17) << c.space;
    const int32_t top = c.bits == 8 ? 255 : 65535;
    std::vector<uint16_t> grid, any;
    int32_t** positions = link.transform->stage->clut.nodePositions;
    std::mt19937 random(uint32_t(c.channels * 100 + c.bits));
    for (int p = 0; p < 60; ++p)
      for (int k = 0; k < c.channels; ++k) {
        // Grid coordinates: the RGB link's chosen node positions (value << 8, last 0xFFFF), else
        // the uniform 17 grid: multiples of 16 (and 255) at 8 bits, of 4096 at 16 bits.
        const int node = int(random() % 17);
        int32_t at = node * 4096;
        if (positions) at = positions[k][node];
        if (node == 16) at = 65535;
        grid.push_back(uint16_t(c.bits == 8 ? (node == 16 ? 255 : at >> 8) : at));
        any.push_back(uint16_t(random() % uint32_t(top + 1)));
      }
    const std::vector<uint16_t> onGrid = RunLine(link.transform, c.channels, c.bits, grid);
    const std::vector<uint16_t> offGrid = RunLine(link.transform, c.channels, c.bits, any);
    ASSERT_EQ(onGrid.size(), grid.size());
    ASSERT_EQ(offGrid.size(), any.size());
    int worstGrid = 0, worst = 0;
    for (size_t i = 0; i < grid.size(); ++i) {
      worstGrid = std::max(worstGrid, std::abs(int(onGrid[i]) - int(grid[i])));
      worst = std::max(worst, std::abs(int(offGrid[i]) - int(any[i])));
    }
    // 16-bit kernels round their node values by one code; on tabled (RGB) grids they place a
    // coordinate at 8-bit resolution, one 8-bit code at most.
    EXPECT_LE(worstGrid, c.bits == 8 ? 0 : 1) << c.space << c.bits;
    EXPECT_LE(worst, c.bits == 8 ? 1 : (positions ? 256 : 4)) << c.space << c.bits;
  }
}

TEST(IccLinkTest, AffineLinksAgreeWithTheReference) {
  for (int channels : {3, 4}) {
    const tw::Bytes bytes = LutLink(channels == 3 ? "RGB " : "CMYK", channels, 9, Affine);
    const testkit::iccref::Profile reference(bytes);
    ASSERT_TRUE(reference.Ok());
    Linked link(bytes);
    ASSERT_EQ(link.linked, 0);
    for (int bits : {8, 16}) {
      std::mt19937 random(uint32_t(channels + bits));
      const int32_t top = bits == 8 ? 255 : 65535;
      std::vector<uint16_t> in(size_t(80 * channels));
      for (auto& v : in) v = uint16_t(random() % uint32_t(top + 1));
      const std::vector<uint16_t> out = RunLine(link.transform, channels, bits, in);
      ASSERT_EQ(out.size(), in.size());
      int worst = 0;
      for (size_t p = 0; p < in.size(); p += size_t(channels)) {
        std::vector<double> x, y;
        for (int c = 0; c < channels; ++c) x.push_back(in[p + size_t(c)] / double(top));
        ASSERT_TRUE(reference.EvalLut("A2B0", x, &y));
        for (int c = 0; c < channels; ++c)
          worst = std::max(worst, std::abs(int(out[p + size_t(c)]) - int(std::lround(y[size_t(c)] * top))));
      }
      EXPECT_LE(worst, bits == 8 ? 1 : 4) << channels << " channels, " << bits << " bits";
    }
  }
}

TEST(IccLinkTest, RefusalsLeaveNothingBehind) {
  // A named-colour class is refused; *out stays null.
  {
    Linked named(tw::IccProfileWriter(4, "nmcl", "RGB ", "Lab ").Tag("A2B0", tw::Mft2Tag(tw::SampleLut(3, 3, 2, 2))).Build());
    if (named.opened == 0) {
      EXPECT_EQ(named.linked, kIccNotSupported);
      EXPECT_EQ(named.transform, nullptr);
    }
  }
  // An abstract profile links (Lab to Lab) but fails an RGB or CMYK line format.
  {
    Linked abstract(tw::AbstractProfile(4));
    ASSERT_EQ(abstract.linked, 0);
    const IccLineFormat f = Format(8, 3, 0, 4, 8);
    IccContext* context = reinterpret_cast<IccContext*>(1);
    EXPECT_EQ(IccCreateContext(abstract.transform, &f, 0, &context), kIccFormatMismatch);
    EXPECT_EQ(context, nullptr);
  }
  // Bad bytes do not open.
  {
    tw::Bytes bytes = LutLink("RGB ", 3, 5, Identity);
    bytes.resize(100);
    Linked broken(bytes);
    EXPECT_NE(broken.opened, 0);
    EXPECT_EQ(broken.transform, nullptr);
  }
  // Line formats: channels, strides that end short of the last pixel, unknown context flags.
  Linked link(LutLink("RGB ", 3, 5, Identity));
  ASSERT_EQ(link.linked, 0);
  struct Case {
    IccLineFormat format;
    int32_t flags;
    int32_t expected;
  } cases[] = {
      {{8, 1, 24, 24, 0, 3, 0, 3}, 0, 0},
      {{8, 1, 23, 24, 0, 3, 0, 3}, 0, kIccLineFormat},
      {{8, 1, 32, 24, 2, 4, 0, 3}, 0, 0},             // XRGB reads four samples a pixel
      {{8, 1, 31, 24, 2, 4, 0, 3}, 0, kIccLineFormat}, // ... and its last pixel ends past 31
      {{8, 1, 24, 24, 2, 3, 0, 3}, 0, kIccLineFormat}, // three a pixel: the last reads past 24
      {{8, 1, 24, 24, 0, 2, 0, 3}, 0, kIccLineFormat},
      {{8, 1, 24, 24, 9, 4, 0, 3}, 0, kIccFormatMismatch},
      {{0, 1, 24, 24, 0, 3, 0, 3}, 0, kIccBadArgument},
      {{8, 1, 24, 24, 0, 3, 0, 3}, 0x4, kIccBadArgument},
  };
  for (const Case& c : cases) {
    IccContext* context = nullptr;
    EXPECT_EQ(IccCreateContext(link.transform, &c.format, c.flags, &context), c.expected)
        << c.format.inputStride << " " << c.format.inputFormat;
    EXPECT_EQ(context != nullptr, c.expected == 0);
    if (context) {
      EXPECT_EQ(IccDeleteContext(context), 0);
    }
  }
  EXPECT_EQ(IccDeleteTransform(nullptr), kIccBadArgument);
  EXPECT_EQ(IccDeleteContext(nullptr), 0);
}

} // namespace
} // namespace icc
