// The calculator families: factory, lookups, lengths, scan counts and operation repeat counts,
// with the warnings and refusals each one gives.
#include <gtest/gtest.h>

#include <functional>

#include "C1Calculator_DTF.h"
#include "C1Calculator_DTG.h"
#include "C1Calculator_LFP.h"
#include "Except.h"
#include "InkTestSupport.h"
#include "Logger.h"

namespace {

using inktest::Put;
using sorvel::C1Calculator;
using sorvel::ParamDict;
using Ints = std::vector<int32_t>;
using Doubles = std::vector<double>;

// A null family marks a case that must throw InvalidResource with the given message. An empty type
// list selects DTF just as 0 does, and {2, 0} shows that a further element does not disturb the
// choice.
TEST(CalculatorFactory, TypeSelectsTheFamily) {
  struct Case {
    Ints type;
    const std::type_info* family;
    std::string message;
  };
  const Case cases[] = {
      {{}, &typeid(sorvel::C1Calculator_DTF), ""},
      {{0}, &typeid(sorvel::C1Calculator_DTF), ""},
      {{1}, &typeid(sorvel::C1Calculator_LFP), ""},
      {{2, 0}, &typeid(sorvel::C1Calculator_DTG), ""},
      {{3}, nullptr, "3 is not support calculator type."},
      {{-1}, nullptr, "-1 is not support calculator type."},
  };
  for (const Case& c : cases) {
    ParamDict dictionary;
    Put(dictionary, SVIDS32_SV_CALCULATOR_TYPE, c.type);
    try {
      std::unique_ptr<sorvel::Calculator> calculator = sorvel::CreateCalculator(dictionary);
      // Catches a refused type that produced a calculator after all.
      ASSERT_NE(c.family, nullptr) << c.message;
      // Through a reference to the base, typeid reports the object's dynamic type, which is what
      // the case compares.
      const sorvel::Calculator& made = *calculator;
      EXPECT_EQ(typeid(made), *c.family);
    } catch (const sorvel::InvalidResource& e) {
      EXPECT_EQ(c.family, nullptr);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Scan-time table of two scan keys, two CRS rates and two special modes whose elements are their
// positions.
void ScanTimeAxes(ParamDict& d, size_t tableLength) {
  // Two entries on each of three axes need 2 x 2 x 2 = 8 elements. The scan key 2, the default
  // rate 100 and the mode 5 are each second on their axis, so the element read is 4 + 2 + 1 = 7
  // whichever axis runs fastest. A tableLength of 7 is one short.
  Put(d, SVIDS32_SV_UNIT_SCAN_KEY, Ints{2});
  Put(d, SVIDS32_SV_SCAN_KEY_LIST, Ints{1, 2});
  Put(d, SVIDS32_SV_CRS_RATE_LIST, Ints{50, 100});
  Put(d, SVIDS32_SV_SPECIAL_MODE_LIST, Ints{0, 5});
  Put(d, SVIDS32_SV_SPECIAL_PRINT_MODE, Ints{5});
  Doubles table;
  for (size_t i = 0; i < tableLength; ++i) table.push_back(static_cast<double>(i));
  Put(d, SVIDS32_SV_SCAN_TIME_TABLE, table);
}

// A page 50.8 mm long (720 rows at 360 dpi) fed 25.4 mm per scan (720 dots at 720 dpi).
void FiftyMmPage(ParamDict& d) {
  // Page length over feed is 50.8 / 25.4, so the page alone takes 2 scans.
  Put(d, SVIDS32_SV_IMAGE_SIZE_Y, Ints{720});
  Put(d, SVIDS32_SV_SOURCE_RESOLUTION_Y, Ints{360});
  Put(d, SVIDS32_SV_FEED_DOTS, Ints{720});
  Put(d, SVIDS32_SV_FEED_RESOLUTION, Ints{720});
}

// 300 mm per scan (254 mm of image, 46 mm margin) at 100 mm/s in dot-size mode 1.
void ThreeSecondScans(ParamDict& d) {
  // 720 / 72 is 10 inches, or 254 mm; with the margin, 300 mm at 100 mm/s takes 3 s.
  Put(d, SVIDS32_SV_IMAGE_SIZE_X, Ints{720});
  Put(d, SVIDS32_SV_SOURCE_RESOLUTION_X, Ints{72});
  Put(d, SVIDS32_SV_SCAN_MARGIN, Doubles{46.0});
  Put(d, SVIDS32_SV_VSD_LIST, Ints{1});
  Put(d, SVIDS32_SV_PRINT_VSD, Ints{1});
  Put(d, SVIDS32_SV_SCAN_SPEED, Doubles{100.0});
}

// DTG: 20 scans (508 mm at 25.4 mm), 1000 ms extra per scan, 30 s between operations; 5 scans fit
// in one interval.
void DtgJob(ParamDict& d) {
  FiftyMmPage(d);
  // Must follow FiftyMmPage, whose 720 rows it replaces: 7200 / 360 is 20 inches, or 508 mm.
  Put(d, SVIDS32_SV_IMAGE_SIZE_Y, Ints{7200});
  ThreeSecondScans(d);
  Put(d, SVIDS32_SV_SCAN_EXTRA_TIME_A, Doubles{500.0});
  Put(d, SVIDS32_SV_SCAN_EXTRA_TIME_B, Doubles{500.0});
  Put(d, SVIDS32_SV_OP_INTERVAL, Doubles{30.0});
}

// One row of the lookup test: setup adds to a base dictionary, probe reads one figure, and logged
// is the complete list of expected log messages in order. An empty error means that nothing may be
// thrown.
struct LookupCase {
  const char* name;
  int32_t family;
  std::function<void(ParamDict&)> setup;
  std::function<double(const C1Calculator&)> probe;
  double expected;           // when nothing is thrown
  std::string error;         // the exception's message, when one is thrown
  std::vector<std::string> logged;
};

// The probes give every figure as a double so that one table can hold them all; the small whole
// numbers used here are exact in that type.
double ImageY(const C1Calculator& c) { return c.GetImageLengthYMm(); }
double ImageX(const C1Calculator& c) { return c.GetImageLengthXMm(); }
double Length(const C1Calculator& c) { return c.GetImageLengthMm(); }
double Scans(const C1Calculator& c) { return c.GetScanCount(); }
double Repeats(const C1Calculator& c) { return static_cast<double>(c.GetOperationRepeatCount()); }
double ScanTime(const C1Calculator& c) { return c.GetScanTime(); }
double VsdMode(const C1Calculator& c) { return c.GetVsdMode(); }
double FeedDots(const C1Calculator& c) { return c.SelectByPrintUnit<int32_t>(SVIDS32_SV_FEED_DOTS); }
double UnitPosition(const C1Calculator& c) { return c.GetPrintUnitPosition(); }

TEST(CalculatorLookups, FiguresWarningsAndRefusals) {
  // These are the calculator type values that the factory test maps to the same families.
  constexpr int32_t DTF = 0, LFP = 1, DTG = 2;
  auto none = [](ParamDict&) {};
  const LookupCase cases[] = {
      // Image lengths: inches become millimetres by x 127.0 / 5.0.
      {"50.8 mm", DTF, FiftyMmPage, ImageY, 50.8, "", {}},
      {"negative height", DTF, [](ParamDict& d) { Put(d, SVIDS32_SV_IMAGE_SIZE_Y, Ints{-1}); }, ImageY, 0.0, "",
       {"16842765 is not set. consider as 0."}},
      {"no width", DTF, none, ImageX, 0.0, "", {"16842764 is not set. consider as 0."}},
      {"zero resolution", DTF,
       [](ParamDict& d) {
         // The height is valid here, so the resolution is needed and a zero is refused. The case
         // without a width shows the order: there the resolution is unset as well, yet the length
         // is 0 with just a warning about the size.
         Put(d, SVIDS32_SV_IMAGE_SIZE_Y, Ints{720});
         Put(d, SVIDS32_SV_SOURCE_RESOLUTION_Y, Ints{0});
       },
       ImageY, 0, "Source resolution y is not set.", {"Error Code:2, What:Source resolution y is not set."}},
      {"no resolution", DTF, [](ParamDict& d) { Put(d, SVIDS32_SV_IMAGE_SIZE_X, Ints{720}); }, ImageX, 0,
       "Source resolution x is not set.", {"Error Code:2, What:Source resolution x is not set."}},

      // Print units.
      {"unit unset, no list", DTF,
       [](ParamDict& d) {
         // Replaces the base entries with empty lists. The unset unit is logged and taken as 0,
         // and its position is 0 even though no list contains it; the unlisted unit in the next
         // case also gets position 0, but without a warning.
         Put(d, SVIDS32_SV_PRINT_UNIT, Ints{});
         Put(d, SVIDS32_SV_PRINT_UNIT_LIST, Ints{});
       },
       UnitPosition, 0, "", {"16842757 is not set. consider as 0."}},
      {"unit not listed", DTF, [](ParamDict& d) { Put(d, SVIDS32_SV_PRINT_UNIT, Ints{99}); }, UnitPosition, 0, "", {}},
      {"per-unit table too short", DTF,
       [](ParamDict& d) {
         // Unit 20 is at position 1, which a table of one element does not have. The message names
         // the table's id first and the unit list's second, in decimal.
         Put(d, SVIDS32_SV_PRINT_UNIT_LIST, Ints{10, 20});
         Put(d, SVIDS32_SV_PRINT_UNIT, Ints{20});
         Put(d, SVIDS32_SV_FEED_DOTS, Ints{5});
       },
       FeedDots, 0, "size mismatch between 33619988 and 33619983.",
       {"Error Code:1, What:size mismatch between 33619988 and 33619983."}},
      {"per-unit second entry", DTF,
       [](ParamDict& d) {
         // Position 1 reads 6. A table longer than the unit list is accepted.
         Put(d, SVIDS32_SV_PRINT_UNIT_LIST, Ints{10, 20});
         Put(d, SVIDS32_SV_PRINT_UNIT, Ints{20});
         Put(d, SVIDS32_SV_FEED_DOTS, Ints{5, 6, 7});
       },
       FeedDots, 6, "", {}},
      {"per-unit table absent", DTF, none, FeedDots, 0, "33619988 is empty.", {"Error Code:1, What:33619988 is empty."}},

      // Dot-size modes.
      {"mode not listed", DTF,
       [](ParamDict& d) {
         // Mode 5 is not in the list, so the first listed mode, 1, is used and a warning is
         // logged.
         Put(d, SVIDS32_SV_PRINT_VSD, Ints{5});
         Put(d, SVIDS32_SV_VSD_LIST, Ints{1, 2});
       },
       VsdMode, 1, "", {"16842761:5 is invalid. Regard as 1."}},
      {"mode of the print unit", DTF,
       [](ParamDict& d) {
         // The entry for the print unit wins over the general mode: 2 is returned, not 1, though
         // both are listed.
         Put(d, SVIDS32_SV_PRINT_VSD, Ints{1});
         Put(d, SVIDS32_SV_UNIT_VSD, Ints{2});
         Put(d, SVIDS32_SV_VSD_LIST, Ints{1, 2});
       },
       VsdMode, 2, "", {}},
      {"no mode list", DTF, none, VsdMode, 0, "33619973 is empty.", {"Error Code:1, What:33619973 is empty."}},

      // Scan time: three axes, CRS rate 100 when none is set.
      {"scan time", DTF, [](ParamDict& d) { ScanTimeAxes(d, 8); }, ScanTime, 7, "", {}},
      {"scan time table short", DTF, [](ParamDict& d) { ScanTimeAxes(d, 7); }, ScanTime, 0,
       "size mismatch between 33947654, 33619992, 33619989 and 33619990.",
       {"Error Code:1, What:size mismatch between 33947654, 33619992, 33619989 and 33619990."}},

      // Scan counts and lengths.
      {"DTF scans, 1 extra", DTF,
       [](ParamDict& d) {
         // Compare with the next case: three more extra scans raise the count by exactly three,
         // from 2 to 5.
         FiftyMmPage(d);
         Put(d, SVIDS32_SV_EXTRA_SCANS_REAL, Doubles{1.0});
       },
       Scans, 2, "", {}},
      {"DTF scans, 4 extra", DTF,
       [](ParamDict& d) {
         FiftyMmPage(d);
         Put(d, SVIDS32_SV_EXTRA_SCANS_REAL, Doubles{4.0});
       },
       Scans, 5, "", {}},
      {"DTF scans, whole-number extra", DTF,
       [](ParamDict& d) {
         // With no real-valued extras the whole-number ones are used. The result equals that of
         // 4.0 above, but the empty real-valued table is logged on the way, although nothing is
         // thrown.
         FiftyMmPage(d);
         Put(d, SVIDS32_SV_EXTRA_SCANS, Ints{4});
       },
       Scans, 5, "", {"Error Code:1, What:33947662 is empty."}},
      {"LFP scans", LFP, FiftyMmPage, Scans, 2, "", {}},
      {"LFP repeated length", LFP,
       [](ParamDict& d) {
         // Three repeats have two gaps between them, and the page length itself counts once: 50.8
         // + 2 x 10.0 = 70.8.
         FiftyMmPage(d);
         Put(d, SVIDS32_SV_LENGTH_REPEAT, Ints{3});
         Put(d, SVIDS32_SV_LENGTH_GAP, Doubles{10.0});
       },
       Length, 70.8, "", {}},
      {"LFP length needs gap and repeats", LFP,
       [](ParamDict& d) {
         // Repeats without a gap leave the length at 50.8, with no warning.
         FiftyMmPage(d);
         Put(d, SVIDS32_SV_LENGTH_REPEAT, Ints{3});
       },
       Length, 50.8, "", {}},
      {"DTG length is LFP's", DTG,
       [](ParamDict& d) {
         // The gaps lengthen the page to 70.8 mm, and 70.8 / 25.4 is about 2.79, which becomes 3
         // scans; without them the length would need 2.
         FiftyMmPage(d);
         Put(d, SVIDS32_SV_LENGTH_REPEAT, Ints{3});
         Put(d, SVIDS32_SV_LENGTH_GAP, Doubles{10.0});
       },
       Scans, 3, "", {}},

      // Repeat counts: DTF divides by the scans per interval (at least 1), DTF and LFP double the
      // scans for one direction, DTG doubles its divisor for both.
      {"DTF interval below scan time", DTF,
       [](ParamDict& d) {
         // 1.0 / 2.0 is half a scan per interval, which is raised to 1. Both directions leave the
         // 2 scans undoubled, so the count is 2 / 1 = 2.
         FiftyMmPage(d);
         Put(d, SVIDS32_SV_EXTRA_SCANS_REAL, Doubles{1.0});
         Put(d, SVIDS32_SV_UNIT_SCAN_KEY, Ints{0});
         Put(d, SVIDS32_SV_SCAN_TIME_TABLE, Doubles{2.0});
         Put(d, SVIDS32_SV_OP_INTERVAL, Doubles{1.0});
         Put(d, SVIDS32_SV_PRINT_BI_DIRECTION, Ints{1});
       },
       Repeats, 2, "", {}},
      {"DTF one direction", DTF,
       [](ParamDict& d) {
         // No direction entry counts as one direction: the 2 scans double to 4, still divided by
         // 1.
         FiftyMmPage(d);
         Put(d, SVIDS32_SV_EXTRA_SCANS_REAL, Doubles{1.0});
         Put(d, SVIDS32_SV_UNIT_SCAN_KEY, Ints{0});
         Put(d, SVIDS32_SV_SCAN_TIME_TABLE, Doubles{2.0});
         Put(d, SVIDS32_SV_OP_INTERVAL, Doubles{1.0});
       },
       Repeats, 4, "", {}},
      {"DTF five scans per interval", DTF,
       [](ParamDict& d) {
         // The 5 scans double to 10, and 10.0 / 2.0 gives 5 scans per interval, so the count is 10
         // / 5 = 2.
         FiftyMmPage(d);
         Put(d, SVIDS32_SV_EXTRA_SCANS_REAL, Doubles{4.0});
         Put(d, SVIDS32_SV_UNIT_SCAN_KEY, Ints{0});
         Put(d, SVIDS32_SV_SCAN_TIME_TABLE, Doubles{2.0});
         Put(d, SVIDS32_SV_OP_INTERVAL, Doubles{10.0});
       },
       Repeats, 2, "", {}},
      {"DTF zero scan time", DTF,
       [](ParamDict& d) {
         // Dividing the interval by a scan time of 0.0 gives infinity, which must be refused
         // before it becomes a whole number.
         FiftyMmPage(d);
         Put(d, SVIDS32_SV_EXTRA_SCANS_REAL, Doubles{1.0});
         Put(d, SVIDS32_SV_UNIT_SCAN_KEY, Ints{0});
         Put(d, SVIDS32_SV_SCAN_TIME_TABLE, Doubles{0.0});
         Put(d, SVIDS32_SV_OP_INTERVAL, Doubles{1.0});
       },
       Repeats, 0, "Ink calculation value inf is out of range.",
       {"Error Code:1, What:Ink calculation value inf is out of range."}},
      {"LFP one direction", LFP,
       [](ParamDict& d) {
         // The 2 scans double to 4, and 4 x 3 s over an interval of 6 s gives 2.
         FiftyMmPage(d);
         ThreeSecondScans(d);
         Put(d, SVIDS32_SV_OP_INTERVAL, Doubles{6.0});
       },
       Repeats, 2, "", {}},
      {"LFP both directions", LFP,
       [](ParamDict& d) {
         // The 2 scans are not doubled: 2 x 3 s over 6 s gives 1.
         FiftyMmPage(d);
         ThreeSecondScans(d);
         Put(d, SVIDS32_SV_OP_INTERVAL, Doubles{6.0});
         Put(d, SVIDS32_SV_PRINT_BI_DIRECTION, Ints{1});
       },
       Repeats, 1, "", {}},
      {"DTG one direction", DTG, DtgJob, Repeats, 5, "", {}},
      {"DTG both directions", DTG,
       [](ParamDict& d) {
         // The divisor goes from 5 to 10, yet the count falls from 5 to 3, not to half.
         DtgJob(d);
         Put(d, SVIDS32_SV_PRINT_BI_DIRECTION, Ints{1});
       },
       Repeats, 3, "", {}},
      {"DTG extra time of the print unit", DTG,
       [](ParamDict& d) {
         // A longer extra time per scan lets fewer scans into one interval, so the count rises
         // from 5 to 6.
         DtgJob(d);
         Put(d, SVIDS32_SV_UNIT_SCAN_EXTRA_TIME, Doubles{2.0});
       },
       Repeats, 6, "", {}},
      {"DTG no scan per interval", DTG,
       [](ParamDict& d) {
         // The large inset leaves no scan per interval. DTG refuses this, whereas DTF raises its
         // divisor to 1.
         DtgJob(d);
         Put(d, SVIDS32_SV_SCAN_INSET, Doubles{2000.0});
       },
       Repeats, 0, "Scans per interval is 0.", {"Error Code:1, What:Scans per interval is 0."}},
  };

  for (const LookupCase& c : cases) {
    // Made anew for each case, before anything is logged, so that the comparison at the end sees
    // this case's messages alone.
    inktest::LogCapture capture;
    sorvel::Logger::Global().Init();
    ParamDict dictionary;
    Put(dictionary, SVIDS32_SV_INK_LIST, Ints{10});
    Put(dictionary, SVIDS32_SV_PRINT_UNIT_LIST, Ints{1});
    Put(dictionary, SVIDS32_SV_PRINT_UNIT, Ints{1});
    Put(dictionary, SVIDS32_SV_CALCULATOR_TYPE, Ints{c.family});
    // Runs after the base entries so that a case can replace them, as the empty unit list does.
    c.setup(dictionary);
    std::unique_ptr<sorvel::Calculator> calculator = sorvel::CreateCalculator(dictionary);
    // A calculator outside the C1Calculator hierarchy would throw std::bad_cast here and fail the
    // test.
    const auto& c1 = dynamic_cast<const C1Calculator&>(*calculator);
    try {
      const double value = c.probe(c1);
      // Fails when a case that expects an exception returns a value instead.
      EXPECT_TRUE(c.error.empty()) << c.name << " gave " << value;
      EXPECT_DOUBLE_EQ(value, c.expected) << c.name;
    } catch (const sorvel::Except& e) {
      // An unexpected exception fails here too, since its message is compared with an empty
      // string.
      EXPECT_EQ(std::string(e.what()), c.error) << c.name;
    }
    // Placed after the try block so that the log is checked for returned values and exceptions
    // alike.
    EXPECT_EQ(capture.Messages(), c.logged) << c.name;
  }
}

TEST(CalculatorLookups, IndexOfAndRowsByKey) {
  ParamDict d;
  Put(d, SVIDS32_SV_INK_LIST, Ints{10, 20});
  Put(d, SVIDS32_SV_DOT_KEY_LIST, Ints{0x101, 0x102});
  // Two dot keys by two inks: each row is as wide as the ink list, so key 0x102 at index 1 owns
  // elements 2 and 3.
  Put(d, SVIDS32_SV_DOT_WEIGHT, Doubles{1, 2, 3, 4});
  sorvel::C1Calculator_DTF c(d);
  int32_t length = 0;
  EXPECT_EQ(c.IndexOf(SVIDS32_SV_DOT_KEY_LIST, 0x102, false, &length), 1);
  EXPECT_EQ(length, 2);
  // The third argument decides what a missing value gives: -1 when false, index 0 when true.
  EXPECT_EQ(c.IndexOf(SVIDS32_SV_DOT_KEY_LIST, 0x999, false), -1);
  EXPECT_EQ(c.IndexOf(SVIDS32_SV_DOT_KEY_LIST, 0x999, true), 0);
  length = 0;
  // This list is absent from the dictionary altogether, which gives -1 and a length of 0 instead
  // of an exception.
  EXPECT_EQ(c.IndexOf(SVIDS32_SV_VSD_LIST, 1, false, &length), -1);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(c.GetDotWeightRow(0x102), (Doubles{3, 4}));
  EXPECT_EQ(c.GetDotWeightRow(0x8005), (Doubles{1, 2})); // an unlisted key reads row 0
  // An absent table gives a row of zeros, one for each of the two inks.
  EXPECT_EQ(c.GetOperationCountRow(SVIDS32_SV_PAGE_OP_COUNTS, 0x8001), (Doubles{0, 0}));
  // A table too short for the row is not read past its end.
  Put(d, SVIDS32_SV_DOT_WEIGHT, Doubles{1, 2, 3});
  // Row 1 needs elements 2 and 3, but only element 2 is left. The calculator was made before the
  // table shrank, so this also relies on it reading the dictionary at call time.
  EXPECT_THROW(c.GetDotWeightRow(0x102), std::out_of_range);
}

} // namespace
