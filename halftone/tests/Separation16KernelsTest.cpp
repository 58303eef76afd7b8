// Hand-made cases of the kernels with 16-bit ink planes: the user colour entries by the
// selecting channel, the jitter shapes at a known state, sums at 65535 and the closeness bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "PreparedLut3.h"
#include "Separation16Trials.h"

namespace halftone {
namespace {

using testing::Band16Fixture;
using testing::Input16Fixture;
using testing::Lut16Fixture;

struct Family16 {
  const char* name;
  KernelDispatchTable main;
  KernelDispatchTable aux;
  int32_t channels;
  int32_t firstInkCount; // the table's row 0
};

const Family16 kFamilies[] = {{"CMYK", kSepCmyk16MainTable, kSepCmyk16AuxTable, 4, 4},
                              {"RGB", kSepRgb16MainTable, kSepRgb16AuxTable, 3, 1}};

const KernelDispatchRow& Row16Of(KernelDispatchTable table, int32_t n) {
  const KernelDispatchRow* row = table;
  while (row->inkCount != n) {
    ++row;
  }
  return *row;
}

// Ink 0 of every node is 1000 x the node number on channel 0.
void NodeNumberInk(Lut16Fixture& lut) {
  const size_t perNode0 = Lut16Fixture::NodeCount(lut.channels) / Lut16Fixture::Points(lut.channels);
  for (size_t node = 0; node < lut.nodes.size() / lut.Words(); ++node) {
    lut.SetInk(node, 0, static_cast<uint16_t>(1000 * (node / perNode0)));
  }
}

struct Luts {
  const PreparedLut* entries[64];
  explicit Luts(const Lut16Fixture& lut) { std::fill(std::begin(entries), std::end(entries), lut.lut.get()); }
};

// A flagged pixel takes its inks from the user colour table by the selecting channel (CMYK:
// channel 3, RGB: channel 2) alone: entry v >> 8 and the next one joined by the low byte.
TEST(Separation16Kernels, UserColourEntriesFollowTheSelectingChannel) {
  struct Case {
    int32_t size;
    uint32_t sample;
    int32_t normalise;
    uint16_t expected;
  };
  // Entry e holds 1000 + 1000 x (e - 18) for e 18 and 19, 7000 + e elsewhere.
  const Case cases[] = {
      {2, 0x1240, 0, 1250},  // 18 and 19, a quarter of the way
      {2, 0x1280, 0, 1500},  // halfway
      {2, 0x12FF, 0, 1996},  // (1000 + 2000 x 255) >> 8
      {2, 0x12FF, 1, 1925},  // normalised to 0x12ED first
      {2, 0xFFFF, 0, 7255},  // entry 255 in place
      {2, 0xFFFF, 1, 7255},  // 65280: entry 255
      {1, 0x80, 0, 7128},    // a byte takes its entry exactly
      {1, 0xFF, 1, 7255},
      {2, 0, 0, 7000},
  };
  for (const Family16& family : kFamilies) {
    for (int32_t n : {family.firstInkCount, 5, 16}) {
      Lut16Fixture lut(family.channels, n);
      Luts luts(lut);
      const std::vector<uint32_t> table = testing::MakeAuxTable16(n, [](int32_t e, int32_t m) {
        return static_cast<uint16_t>((e == 18 || e == 19) && m == 0 ? 1000 + 1000 * (e - 18) : 7000 + e + m);
      });
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << family.name << " n " << n << " sample " << c.sample << " size " << c.size
                                          << " normalise " << c.normalise);
        // Two rows, factor 2: row 0 flagged (intent 5: class 1 ignored), row 1 unflagged.
        Input16Fixture in(family.channels, 1, c.size, false, false, 1);
        for (int ch = 0; ch < family.channels; ++ch) {
          in.Set(0, ch, 0, ch == family.channels - 1 ? c.sample : (c.size == 2 ? 0x7777 : 0x77));
        }
        in.SetIntent(0, 0, 5);
        in.SetIntent(1, 0, 0);
        Band16Fixture band(n, 2, true);
        band.band.imageNormalize = c.normalise;
        in.Run(Row16Of(family.aux, n).twoRow, luts.entries, table.data(), band, 0x9E3779B9u, 2, 0, 1);
        EXPECT_EQ(band.At(0, 0, 0), c.expected);
        EXPECT_EQ(band.At(0, 0, 1), c.expected);
        if (n > 1) { // ink 1: 7019 in entry 18, 7020 in 19; a mix below 19 truncates to 7019
          EXPECT_EQ(band.At(1, 0, 0), c.expected >= 7000 ? c.expected + 1 : 7019);
        }
        EXPECT_EQ(band.Intent(0, 0), 5);
        EXPECT_EQ(band.Intent(1, 1), 0);
        EXPECT_EQ(band.At(0, 1, 0), 0); // the LUT's nodes are all 0
      }
    }
  }
}

// The state 2^31 at a refresh pair gives the base D = 32768 (CMYK: jitter D >> 2 = 8192, RGB:
// K = D >> 1 = 16384); the toggled pair that follows has J = 0. Positions are chosen so that
// only the expected offsets cross into node 11.
TEST(Separation16Kernels, JitterBaseFromTheStateAndItsToggle) {
  for (const Family16& family : kFamilies) {
    Lut16Fixture lut(family.channels, 4);
    NodeNumberInk(lut);
    const uint32_t fraction = family.channels == 4 ? 60000 : 50000;
    lut.SetCurve([&](int32_t v) { return v == 200 ? (10u << 16) + fraction : 0u; });
    Luts luts(lut);
    Input16Fixture in(family.channels, 1, 1, true, true, 0);
    in.Set(0, 0, 0, 200);
    Band16Fixture band(4, 4, false);
    in.Run(Row16Of(family.main, 4).singleRow, luts.entries, nullptr, band, 0x80000000u, 4, 0, 1);
    // CMYK: 60000 + 8192 + {0, 16384, 32768, 49152} all in node 11; then 60000 + {0, ...}: one in
    // node 10. RGB: 50000 + 16384 and + 49152 in node 11; then 50000 and 82768: 10 and 11.
    EXPECT_EQ(band.At(0, 0, 0), 11000) << family.name;
    EXPECT_EQ(band.At(0, 0, 1), 11000) << family.name;
    EXPECT_EQ(band.At(0, 0, 2), family.channels == 4 ? 10750 : 10500) << family.name;
    EXPECT_EQ(band.At(0, 0, 3), family.channels == 4 ? 10750 : 10500) << family.name;
  }
}

// Four (CMYK) or two (RGB) nodes of 65535 with the largest rounding term stay 65535, and the
// neighbouring ink of the word stays 0.
TEST(Separation16Kernels, SumsOfFullInksStayInTheirHalf) {
  for (const Family16& family : kFamilies) {
    for (uint32_t word : {0x0000FFFFu, 0xFFFF0000u}) {
      Lut16Fixture lut(family.channels, 5);
      std::fill(lut.nodes.begin(), lut.nodes.end(), word);
      Luts luts(lut);
      Input16Fixture in(family.channels, 1, 2, false, true, 0);
      Band16Fixture band(5, 2, false);
      // (x >> 21) & 3 = 3 and (x >> 22) & 1 = 1.
      in.Run(Row16Of(family.main, 5).singleRow, luts.entries, nullptr, band, 0x00600000u, 2, 0, 1);
      const uint16_t even = word == 0x0000FFFFu ? 65535 : 0;
      const uint16_t odd = word == 0x0000FFFFu ? 0 : 65535;
      for (int m = 0; m < 5; ++m) {
        EXPECT_EQ(band.At(m, 0, 0), m % 2 == 0 ? even : odd) << family.name << " ink " << m;
      }
    }
  }
}

// Rows 6400 apart in channel 0 share one lookup (both band rows alike); 6401 apart they get
// their own, 25 grid steps apart on this curve.
TEST(Separation16Kernels, ClosenessBoundIs6400EitherWay) {
  for (const Family16& family : kFamilies) {
    Lut16Fixture lut(family.channels, 4);
    NodeNumberInk(lut);
    lut.SetCurve([](int32_t v) { return static_cast<uint32_t>(v) * 7936u; });
    Luts luts(lut);
    for (const auto& [low, high, shared] :
         {std::tuple{10000u, 16400u, true}, std::tuple{16400u, 10000u, true}, std::tuple{10000u, 16401u, false},
          std::tuple{16401u, 10000u, false}}) {
      Input16Fixture in(family.channels, 1, 2, false, false, 0);
      in.Set(0, 0, 0, low);
      in.Set(1, 0, 0, high);
      Band16Fixture band(4, 2, false);
      in.Run(Row16Of(family.main, 4).twoRow, luts.entries, nullptr, band, 0, 2, 0, 1);
      SCOPED_TRACE(::testing::Message() << family.name << " " << low << " / " << high);
      EXPECT_EQ(band.At(0, 0, 0) == band.At(0, 1, 0), shared);
      if (!shared) {
        EXPECT_EQ(std::abs(band.At(0, 0, 0) - band.At(0, 1, 0)) >= 1000, true);
      }
    }
  }
}

} // namespace
} // namespace halftone
