/*
 * Drives the command line through its two rounds of checks and compares status and printed text.
 * ParseOptions fills a ChartOptions, CheckOptions judges what the command line alone can tell, and
 * CheckOptionRanges later judges the values that depend on the mode's layer count and the IDF
 * maximum. The three share options.status: a failure stored there by one step is kept by the next,
 * so the calls have to come in this order on the same object.
 */
#include "ChartOptions.h"

#include <gtest/gtest.h>

#include "ChartTestSupport.h"
#include "ChartgenMessages.h"

namespace {

using charttest::Arguments;
using charttest::StdoutOf;
using namespace chartgen;

// The tests compare this text byte for byte, with its tabs, the blank before one line end and the
// empty last line. A change to the program's usage text has to be made here as well.
constexpr const char* kUsage =
    "Parameter Error!!\n"
    "Usage :\n"
    "chartgen.exe [/S <IniFilename>] /M <Mode No> /N <Chart> /W <Paper Width> /L <IDF Lower limit> /I <IDF Interval> "
    "[/F <Wh/Ms IDF>] /O <Output File Name> [/R [<IDF Upper limit>]] [/C <Comment>]\n"
    "\t/N <Chart>            : \"WhMs\" or \"Rough\" or \"RoughS\" or \"Detail\" or \"TextLine\"\n"
    "\t/W <Paper Width>      : 25.0-50.0(inch)\n"
    "\t/L <IDF Lower limit>  : 0-<IDF Upper limit>(%)\n"
    "\t                         * Default \"IDF Upper limit\" is 400(color patch) or 100(White/Metallic patch).\n"
    "\t                         * This value is invalid at \"RoughS\".\n"
    "\t/I <IDF Interval>     : 2-25(%).\n"
    "\t                         * This value is invalid at \"RoughS\".\n"
    "\t/F <Wh/Ms IDF>        : 0-100(%)\n"
    "\t                         * Set the pre-defined white/metallic IDF Value of needed.\n"
    "\t/R [<IDF Upper limit>]: <IDF Lower limit>-400(%)\n"
    "\t                         * Omit \"IDF Upper limit\" : Use recommended IDF max value\n"
    "\t                         * Set \"IDF Upper limit\"  : Use specified \"IDF Upper limit\"\n"
    "\t                           \"IDF Upper limit\" should be 32 or more. \n"
    "\n";

struct FirstCheckCase {
  const char* name;
  Arguments args;
  int32_t status;
  std::string printed;
};

// The cases pin both ends of each range, such as 24.9 and 25.0 for the paper, and the order of the
// checks: RoughS on 20 inch paper breaks two rules, and the general paper width message wins with
// -3 over the RoughS one with -5.
TEST(ChartOptions, FirstChecksGiveTheirStatusAndMessage) {
  const std::string roughS = "In the case of \"RoughS\", the possible paper widths are over than 44.0 inch.\n"
                             "Please reset [Function Name] or [Paper Width(44.0-50.0(inch))].\n";
  const std::string width = "Please reset [Paper Width(25.0-50.0(inch))].\n";
  const std::string interval = "Please reset [IDF Interval(2-25(%))].\n";
  // A text value may begin with a slash unless it equals an option name in any letter case, so "/O
  // /tmp/o.prn" is accepted while "/O /c" ends in the usage. A number may not begin with a slash
  // at all, as "/M /1" shows. Chart names differ from option names here: "roughs" does not set the
  // RoughS flag, so the missing /L and /I count as an error, while "RoughS" may leave them out.
  const FirstCheckCase cases[] = {
      {"program name only", {}, -1, kUsage},
      {"valid", {"/M", "1", "/N", "Rough", "/W", "44", "/L", "0", "/I", "10", "/O", "o.prn"}, 0, ""},
      {"names in any case", {"/m", "1", "/n", "Rough", "/w", "44", "/l", "0", "/i", "10", "/o", "o.prn"}, 0, ""},
      {"option without its value", {"/M", "/N", "Rough", "/W", "44", "/L", "0", "/I", "10", "/O", "o"}, -1, kUsage},
      {"absolute paths as text values", {"/S", "/etc/c.ini", "/M", "1", "/N", "Rough", "/W", "44", "/L", "0", "/I", "10",
                                         "/O", "/tmp/o.prn", "/C", "/x"}, 0, ""},
      {"option name as a text value", {"/M", "1", "/N", "Rough", "/W", "44", "/L", "0", "/I", "10", "/O", "/c"}, -1,
       kUsage},
      {"slash before a number", {"/M", "/1", "/N", "Rough", "/W", "44", "/L", "0", "/I", "10", "/O", "o"}, -1, kUsage},
      {"value missing at the end", {"/N", "Rough", "/W", "44", "/L", "0", "/I", "10", "/O", "o", "/M"}, -1, kUsage},
      {"no output name", {"/M", "1", "/N", "Rough", "/W", "44", "/L", "0", "/I", "10"}, -1, kUsage},
      {"no lower limit", {"/M", "1", "/N", "Rough", "/W", "44", "/I", "10", "/O", "o"}, -1, kUsage},
      {"RoughS needs no IDF range", {"/M", "1", "/N", "RoughS", "/W", "44", "/O", "o"}, 0, ""},
      {"roughs is not RoughS", {"/M", "1", "/N", "roughs", "/W", "44", "/O", "o"}, -1, kUsage},
      {"paper 24.9", {"/M", "1", "/N", "Rough", "/W", "24.9", "/L", "0", "/I", "10", "/O", "o"}, -3, width},
      {"paper 25.0", {"/M", "1", "/N", "Rough", "/W", "25.0", "/L", "0", "/I", "10", "/O", "o"}, 0, ""},
      {"paper 50.0", {"/M", "1", "/N", "Rough", "/W", "50.0", "/L", "0", "/I", "10", "/O", "o"}, 0, ""},
      {"paper 50.1", {"/M", "1", "/N", "Rough", "/W", "50.1", "/L", "0", "/I", "10", "/O", "o"}, -3, width},
      {"paper not a number", {"/M", "1", "/N", "Rough", "/W", "wide", "/L", "0", "/I", "10", "/O", "o"}, -3, width},
      {"paper nan", {"/M", "1", "/N", "Rough", "/W", "nan", "/L", "0", "/I", "10", "/O", "o"}, -3, width},
      {"interval 1", {"/M", "1", "/N", "Rough", "/W", "44", "/L", "0", "/I", "1", "/O", "o"}, -7, interval},
      {"interval 2", {"/M", "1", "/N", "Rough", "/W", "44", "/L", "0", "/I", "2", "/O", "o"}, 0, ""},
      {"interval 25", {"/M", "1", "/N", "Rough", "/W", "44", "/L", "0", "/I", "25", "/O", "o"}, 0, ""},
      {"interval 26", {"/M", "1", "/N", "Rough", "/W", "44", "/L", "0", "/I", "26", "/O", "o"}, -7, interval},
      {"RoughS on 43.9", {"/M", "1", "/N", "RoughS", "/W", "43.9", "/O", "o"}, -5, roughS},
      {"RoughS on 44.0", {"/M", "1", "/N", "RoughS", "/W", "44.0", "/I", "0", "/O", "o"}, 0, ""},
      {"paper before RoughS", {"/M", "1", "/N", "RoughS", "/W", "20", "/O", "o"}, -3, width},
  };
  // Arguments cannot be copied, so the cases are bound by reference; a loop by value would not
  // compile.
  for (const FirstCheckCase& c : cases) {
    ChartOptions options;
    // The capture spans both calls, so the expected text holds whichever of the two prints it, and
    // a message printed twice would fail the comparison.
    const std::string printed = StdoutOf([&] {
      ParseOptions(c.args.Count(), c.args.Vector(), options);
      EXPECT_EQ(CheckOptions(options), c.status) << c.name;
    });
    // The result must also stay in the options, because CheckOptionRanges starts from the stored
    // status.
    EXPECT_EQ(options.status, c.status) << c.name;
    EXPECT_EQ(printed, c.printed) << c.name;
  }
}

TEST(ChartOptions, ParserStoresValuesByTheirType) {
  const std::string longComment(150, 'c');
  // Odd input is mixed in on purpose: a word that belongs to no option is skipped, /M appears
  // twice, /L is negative, and /F has no digits. Parsing still ends with status 0, because ranges
  // are left to the later checks.
  const Arguments args{"stray", "/S", "my.ini", "/M", "12abc", "/N", "WhMs", "/W", "44.5", "/L", "-5", "/I",
                       "10", "/F", "oops", "/O", "out.prn", "/C", longComment, "/RL", "3", "/PB", "4", "/AQ",
                       "5", "/CS", "6", "/NJL", "7", "/M", " +7", "/R"};
  ChartOptions options;
  ParseOptions(args.Count(), args.Vector(), options);
  EXPECT_EQ(options.status, 0);
  EXPECT_STREQ(options.settingsFile, "my.ini");
  EXPECT_EQ(options.modeNumber, 7); // the last of two wins; leading blanks and sign as atoi reads them
  EXPECT_STREQ(options.chartName, "WhMs");
  EXPECT_EQ(options.whMsFlag, 1);
  EXPECT_EQ(options.roughSFlag, 0);
  EXPECT_DOUBLE_EQ(options.paperWidth, 44.5);
  EXPECT_EQ(options.idfLowerLimit, -5);
  // "oops" is read as 0 and replaces the default of 80, so an unreadable number differs from an
  // absent option.
  EXPECT_EQ(options.whMsIdf, 0);
  EXPECT_STREQ(options.outputName, "out.prn");
  // The comment is cut to its first 100 characters and the rest of the 150 is dropped without an
  // error.
  EXPECT_EQ(std::string(options.comment), longComment.substr(0, 100));
  EXPECT_EQ(options.rlValue, 3);
  EXPECT_EQ(options.pbValue, 4);
  EXPECT_EQ(options.aqValue, 5);
  EXPECT_EQ(options.csValue, 6);
  EXPECT_EQ(options.njlValue, 7);
  EXPECT_EQ(options.upperLimitFlag, 1); // "/R" last: the flag without a value
  // Zero here means that /R came without a limit; IdfMaximum then takes the mode's recommended
  // maximum.
  EXPECT_EQ(options.idfUpperLimit, 0);
  FreeOptions(options);
  EXPECT_TRUE(options.optionTable.empty());
}

// Here /R is written in lower case and followed by a number, so it sets both the flag and the
// limit. The other expectations show what remains when an option is absent.
TEST(ChartOptions, DefaultsAndTheUpperLimitValue) {
  const Arguments args{"/M", "1", "/N", "Rough", "/W", "44", "/L", "0", "/I", "10", "/O", "o", "/r", "120"};
  ChartOptions options;
  ParseOptions(args.Count(), args.Vector(), options);
  EXPECT_EQ(options.status, 0);
  EXPECT_STREQ(options.settingsFile, ".\\chartgen.ini");
  EXPECT_EQ(options.whMsIdf, 80);
  EXPECT_EQ(options.upperLimitFlag, 1);
  EXPECT_EQ(options.idfUpperLimit, 120);
  // The default is -1 rather than 0 because 0 is a value a user can give: PrepareChart replaces -1
  // with the mode's default but keeps an explicit "/RL 0".
  EXPECT_EQ(options.rlValue, -1);
  EXPECT_EQ(options.pbValue, -1);
  EXPECT_EQ(options.aqValue, -1);
  EXPECT_EQ(options.csValue, -1);
  EXPECT_EQ(options.njlValue, 0);
  EXPECT_STREQ(options.comment, "");
}

// The status is set by hand, since a failed allocation is hard to bring about. CheckOptions has to
// keep it and print its own message, not go on to the missing options, which would give the usage
// and -1.
TEST(ChartOptions, MemoryErrorIsReportedWithoutTheUsage) {
  ChartOptions options;
  options.status = kOptionsNoMemory;
  EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(CheckOptions(options), -2); }), " memory error\n");
}

struct RangeCase {
  const char* name;
  Arguments args;
  // Layer count and maximum are handed in directly, so a case can combine them freely with its
  // arguments, without a mode table.
  int32_t layers;
  int32_t idfMaximum;
  int32_t status;
  std::string printed;
};

// Whether /F was given is checked apart from its value. The default of 80 lies within 0-100, yet
// two layers without /F give -8, while a given value of 150 or -1 gives -4. On one layer neither
// matters. The maximum is held to 32-400 just when /R is present: 401 passes without it and gives
// -9 with it.
TEST(ChartOptions, SecondChecksGiveTheirStatusAndMessage) {
  const std::string whMs = "Please reset [Wh/Ms IDF(0-100(%))].\n";
  const std::string upper = "Please reset [IDF Upper limit(32-400)].\n";
  const RangeCase cases[] = {
      {"valid", {"/N", "Rough", "/L", "0", "/F", "50"}, 2, 400, 0, ""},
      {"no Wh/Ms IDF on two layers", {"/N", "Rough", "/L", "0"}, 2, 400, -8, whMs},
      {"no Wh/Ms IDF on one layer", {"/N", "Rough", "/L", "0"}, 1, 400, 0, ""},
      {"WhMs needs no Wh/Ms IDF", {"/N", "WhMs", "/L", "0"}, 2, 100, 0, ""},
      {"upper limit 31", {"/N", "Rough", "/L", "0", "/R"}, 1, 31, -9, upper},
      {"upper limit 32", {"/N", "Rough", "/L", "0", "/R"}, 1, 32, 0, ""},
      {"upper limit 400", {"/N", "Rough", "/L", "0", "/R"}, 1, 400, 0, ""},
      {"upper limit 401", {"/N", "Rough", "/L", "0", "/R"}, 1, 401, -9, upper},
      {"maximum outside without /R", {"/N", "Rough", "/L", "0"}, 1, 401, 0, ""},
      {"lower limit -5", {"/N", "Rough", "/L", "-5"}, 1, 400, -6, "Please reset [IDF Lower limit(0-400(%))].\n"},
      {"lower limit above the maximum", {"/N", "Rough", "/L", "121", "/R", "120"}, 1, 120, -6,
       "Please reset [IDF Lower limit(0-120(%))].\n"},
      {"lower limit is free for RoughS", {"/N", "RoughS", "/L", "-5"}, 1, 400, 0, ""},
      {"Wh/Ms IDF 150 on one layer", {"/N", "Rough", "/L", "0", "/F", "150"}, 1, 400, 0, ""},
      {"Wh/Ms IDF 150 on two layers", {"/N", "Rough", "/L", "0", "/F", "150"}, 2, 400, -4, whMs},
      {"Wh/Ms IDF -1 on two layers", {"/N", "Rough", "/L", "0", "/F", "-1"}, 2, 400, -4, whMs},
      {"Wh/Ms IDF 100 on two layers", {"/N", "Rough", "/L", "0", "/F", "100"}, 2, 400, 0, ""},
  };
  for (const RangeCase& c : cases) {
    ChartOptions options;
    std::vector<const char*> argv(c.args.Vector(), c.args.Vector() + c.args.Count());
    // These complete the command line so that parsing succeeds and the range checks are reached.
    // They come last for a reason: a case that ends in a bare "/R" is then followed by "/M", an
    // option name, so /R still counts as having no value.
    for (const char* fixed : {"/M", "1", "/W", "44", "/I", "10", "/O", "o"}) argv.push_back(fixed);
    ParseOptions(static_cast<int>(argv.size()), argv.data(), options);
    ASSERT_EQ(options.status, 0) << c.name;
    const std::string printed =
        StdoutOf([&] { EXPECT_EQ(CheckOptionRanges(options, c.layers, c.idfMaximum), c.status) << c.name; });
    EXPECT_EQ(printed, c.printed) << c.name;
  }
}

// Two layers without /F would be refused with -8 on a fresh object. With a failure already stored,
// the call must return that status unchanged and print nothing, so the user sees one message for
// one error.
TEST(ChartOptions, SecondChecksKeepAnEarlierFailure) {
  ChartOptions options;
  options.status = kOptionsPaperWidth;
  EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(CheckOptionRanges(options, 2, 1000), kOptionsPaperWidth); }), "");
}

} // namespace
