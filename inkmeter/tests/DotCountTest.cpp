// Dot counts by channel and dot size into the cells of the page's accumulator.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "C1Calculator_DTF.h"
#include "Except.h"
#include "InkTestSupport.h"

namespace {

using inktest::Put;
using Ints = std::vector<int32_t>;
using Counts = std::vector<uint64_t>;
using Cells = std::vector<double>;

// Inks 10, 20 and 30; dot keys of mode 1 for sizes 1, 2 and 3 and one operation key.
sorvel::ParamDict ThreeInks() {
  sorvel::ParamDict d;
  Put(d, SVIDS32_SV_INK_LIST, Ints{10, 20, 30});
  Put(d, SVIDS32_SV_VSD_LIST, Ints{1});
  Put(d, SVIDS32_SV_PRINT_VSD, Ints{1});
  Put(d, SVIDS32_SV_DOT_KEY_LIST, Ints{0x101, 0x102, 0x103, 0x8001});
  Put(d, SVIDS32_SV_INK_ORDER, Ints{10, 20, 30});
  return d;
}

struct Case {
  const char* name;
  std::function<void(sorvel::ParamDict&)> setup;
  int32_t num;
  Counts counts; // three per channel: sizes 3, 2, 1
  Cells expected; // rows of the dot keys, a column per ink of the ink list
  std::optional<std::string> error; // the refusal's message, if refused
};

TEST(DotCount, CountsLandInTheirKeyAndInkCells) {
  auto none = [](sorvel::ParamDict&) {};
  const std::optional<std::string> kAccepted;
  const Case cases[] = {
      {"sizes to rows", none, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {3, 6, 9, 2, 5, 8, 1, 4, 7, 0, 0, 0}, kAccepted},
      {"channels beyond the inks are not read", none, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 100, 100},
       {3, 6, 9, 2, 5, 8, 1, 4, 7, 0, 0, 0}, kAccepted},
      {"fewer channels leave other inks alone", none, 1, {1, 2, 3}, {3, 0, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0}, kAccepted},
      {"no channels still lays out the cells", none, 0, {}, Cells(12, 0.0), kAccepted},
      {"a mode without size 2",
       [](sorvel::ParamDict& d) { Put(d, SVIDS32_SV_DOT_KEY_LIST, Ints{0x101, 0x103}); }, 1, {1, 2, 3},
       {3, 0, 0, 1, 0, 0}, kAccepted},
      {"keys of another mode", [](sorvel::ParamDict& d) { Put(d, SVIDS32_SV_DOT_KEY_LIST, Ints{0x201, 0x202}); },
       1, {1, 2, 3}, Cells(6, 0.0), kAccepted},
      {"no dot keys", [](sorvel::ParamDict& d) { Put(d, SVIDS32_SV_DOT_KEY_LIST, Ints{}); }, 3,
       {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, kAccepted},
      {"one ink twice", [](sorvel::ParamDict& d) { Put(d, SVIDS32_SV_INK_ORDER, Ints{10, 10, 30}); }, 3,
       {1, 1, 1, 2, 2, 2, 4, 4, 4}, {3, 0, 4, 3, 0, 4, 3, 0, 4, 0, 0, 0}, kAccepted},
      {"order other than the ink list", [](sorvel::ParamDict& d) { Put(d, SVIDS32_SV_INK_ORDER, Ints{30, 10, 20}); },
       2, {0, 0, 5, 0, 0, 7}, {7, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kAccepted},
      {"counts near 2^53", none, 1, {0, 0, (uint64_t{1} << 53) + 1},
       {9007199254740992.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kAccepted},
      {"ink order too short", [](sorvel::ParamDict& d) { Put(d, SVIDS32_SV_INK_ORDER, Ints{30, 10}); }, 2,
       {1, 1, 1, 1, 1, 1}, Cells(12, 0.0), "16842755 is empty or size mismatch to 33619970."},
      {"no ink order and no keys",
       [](sorvel::ParamDict& d) {
         Put(d, SVIDS32_SV_INK_ORDER, Ints{});
         Put(d, SVIDS32_SV_DOT_KEY_LIST, Ints{});
       },
       0, {}, {}, "16842755 is empty or size mismatch to 33619970."},
      {"an ink not in the list stops the call", [](sorvel::ParamDict& d) { Put(d, SVIDS32_SV_INK_ORDER, Ints{10, 99, 30}); },
       3, {0, 0, 1, 0, 0, 2, 0, 0, 3}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
      {"no ink list", [](sorvel::ParamDict& d) { Put(d, SVIDS32_SV_INK_LIST, Ints{}); }, 1, {1, 2, 3}, {},
       "33619970 is empty."},
      {"no mode list", [](sorvel::ParamDict& d) { Put(d, SVIDS32_SV_VSD_LIST, Ints{}); }, 1, {1, 2, 3}, {},
       "33619973 is empty."},
      {"negative channel count", none, -1, {}, {}, "Dot count channel number -1 is negative."},
  };
  for (const Case& c : cases) {
    sorvel::ParamDict d = ThreeInks();
    c.setup(d);
    sorvel::C1Calculator_DTF calculator(d);
    std::optional<std::string> error;
    try {
      calculator.AddDotCount(c.num, c.counts.data());
    } catch (const sorvel::Except& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(calculator.DotCounts(), c.expected) << c.name;
  }
}

TEST(DotCount, CallsWithinAPageAddUp) {
  sorvel::ParamDict d = ThreeInks();
  sorvel::C1Calculator_DTF calculator(d);
  const Counts counts = {5, 0, 7, 0, 0, 0, 0, 0, 0};
  calculator.AddDotCount(3, counts.data());
  calculator.AddDotCount(3, counts.data());
  EXPECT_EQ(calculator.DotCounts(), (Cells{14, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0}));
}

TEST(DotCount, RefusalsOfTheCallerAreArgumentErrors) {
  sorvel::ParamDict d = ThreeInks();
  sorvel::C1Calculator_DTF calculator(d);
  EXPECT_THROW(calculator.AddDotCount(-1, nullptr), sorvel::InvalidArgument);
  EXPECT_THROW(calculator.AddDotCount(1, nullptr), sorvel::InvalidArgument);
  calculator.AddDotCount(0, nullptr); // nothing to read
}

} // namespace
