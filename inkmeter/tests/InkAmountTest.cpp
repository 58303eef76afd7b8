// Page totals and job amounts: full jobs through the exports, and the page's ink parts.
#include <gtest/gtest.h>

#include "C1Calculator_DTF.h"
#include "InkTestSupport.h"
#include "InstanceImpl.h"
#include "Sorvel.h"

namespace {

using inktest::Instance;
using inktest::Put;
using Ints = std::vector<int32_t>;
using Doubles = std::vector<double>;

SvResult SetDoubles(const Instance& instance, SvParamId id, const Doubles& values) {
  return SvSetValue(instance.Handle(), id, values.data(), static_cast<int32_t>(values.size()));
}

// One page per entry: each entry's channels of (size 3, size 2, size 1) counts.
SvResult RunJob(const Instance& instance, const std::vector<std::vector<uint64_t>>& pages) {
  if (SvResult r = SvStartJob(instance.Handle()); r != SV_OK) return r;
  for (const std::vector<uint64_t>& counts : pages) {
    if (SvResult r = SvStartPage(instance.Handle()); r != SV_OK) return r;
    const int32_t channels = static_cast<int32_t>(counts.size() / 3);
    if (!counts.empty())
      if (SvResult r = SvAddDotCount(instance.Handle(), channels, counts.data()); r != SV_OK) return r;
    if (SvResult r = SvEndPage(instance.Handle()); r != SV_OK) return r;
  }
  return SvEndJob(instance.Handle());
}

TEST(InkAmount, OneInkOfTenPerDotGivesOneHundredHundredths) {
  Instance instance(inktest::SingleInkResource());
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_INK_ORDER, {10}), SV_OK);
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_PRINT_VSD, {1}), SV_OK);
  ASSERT_EQ(RunJob(instance, {{0, 0, 100000000}}), SV_OK);
  EXPECT_EQ(instance.GetInts(SVIDS32_SV_INK_AMOUNT), Ints{100});
  // The next job starts from no pages: without pages there is no ink.
  ASSERT_EQ(RunJob(instance, {}), SV_OK);
  EXPECT_EQ(instance.GetInts(SVIDS32_SV_INK_AMOUNT), Ints{0});
}

TEST(InkAmount, HundredthsRoundHalfAwayFromZero) {
  struct Case {
    double weight;
    uint64_t dots;
    double density;
    int32_t expected;
  };
  const Case cases[] = {
      {10.0, 100000000, 8.0, 13},   // 12.5
      {-10.0, 100000000, 8.0, -13}, // -12.5
      {10.0, 12499900, 1.0, 12},    // 12.4999
      {10.0, 100000000, 1.0 / 0.07, 7},
  };
  for (const Case& c : cases) {
    Instance instance(inktest::SingleInkResource());
    ASSERT_EQ(instance.SetInts(SVIDS32_SV_INK_ORDER, {10}), SV_OK);
    ASSERT_EQ(instance.SetInts(SVIDS32_SV_PRINT_VSD, {1}), SV_OK);
    ASSERT_EQ(SetDoubles(instance, SVIDS32_SV_DOT_WEIGHT, {c.weight}), SV_OK);
    ASSERT_EQ(SetDoubles(instance, SVIDS32_SV_INK_DENSITY, {c.density}), SV_OK);
    ASSERT_EQ(RunJob(instance, {{0, 0, c.dots}}), SV_OK);
    EXPECT_EQ(instance.GetInts(SVIDS32_SV_INK_AMOUNT), Ints{c.expected}) << c.weight << " " << c.density;
  }
}

testkit::InkResourceWriter ThreeInkResource() {
  testkit::InkResourceWriter w = inktest::SingleInkResource();
  w.Int32(SVIDS32_SV_INK_LIST, {10, 20, 30})
      .Float64(SVIDS32_SV_DOT_WEIGHT, {10.0, 10.0, 10.0})
      .Float64(SVIDS32_SV_INK_DENSITY, {1.0, 1.0, 1.0});
  return w;
}

TEST(InkAmount, AmountsFollowTheCallersInkOrder) {
  Instance instance(ThreeInkResource());
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_PRINT_VSD, {1}), SV_OK);
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_INK_ORDER, {30, 10, 20}), SV_OK);
  // Channels in the caller's order: ink 30 gets 1e8 dots, ink 10 2e8, ink 20 3e8.
  ASSERT_EQ(RunJob(instance, {{0, 0, 100000000, 0, 0, 200000000, 0, 0, 300000000}}), SV_OK);
  EXPECT_EQ(instance.GetInts(SVIDS32_SV_INK_AMOUNT), (Ints{100, 200, 300}));
  // An ink the resource does not list reports 0 (its channel is not sent).
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_INK_ORDER, {30, 10, 99}), SV_OK);
  ASSERT_EQ(RunJob(instance, {{0, 0, 100000000, 0, 0, 200000000}}), SV_OK);
  EXPECT_EQ(instance.GetInts(SVIDS32_SV_INK_AMOUNT), (Ints{100, 200, 0}));
}

// One ink; operation 0x8001 spends 1e6 per run. Run operations: 2 x 3 times, job A 1 x 5, job B
// 4 x 1, each ink's multiplier 2: 12e6 + 10e6 + 8e6 per job.
testkit::InkResourceWriter OperationResource(int32_t calculatorType) {
  testkit::InkResourceWriter w = inktest::SingleInkResource();
  w.Int32(SVIDS32_SV_CALCULATOR_TYPE, {calculatorType})
      .Int32(SVIDS32_SV_DOT_KEY_LIST, {0x101, 0x8001})
      .Float64(SVIDS32_SV_DOT_WEIGHT, {10.0, 1e6})
      .Int32(SVIDS32_SV_INK_OP_MULTIPLIERS, {2})
      .Int32(SVIDS32_SV_RUN_OP_COUNTS, {2})
      .Int32(SVIDS32_SV_RUN_OP_TIMES, {3})
      .Int32(SVIDS32_SV_JOB_OP_COUNTS_A, {1})
      .Int32(SVIDS32_SV_JOB_OP_TIMES_A, {5})
      .Int32(SVIDS32_SV_JOB_OP_COUNTS_B, {4})
      .Int32(SVIDS32_SV_JOB_OP_TIMES_B, {1});
  if (calculatorType == 2) {
    // DTG's repeat count needs its scan tables: 0 page operations per page here.
    w.Float64(SVIDS32_SV_SCAN_EXTRA_TIME_A, {0.0}).Float64(SVIDS32_SV_SCAN_EXTRA_TIME_B, {0.0})
        .Float64(SVIDS32_SV_SCAN_SPEED, {1.0}).Float64(SVIDS32_SV_SCAN_MARGIN, {1.0});
  }
  return w;
}

TEST(InkAmount, OperationInkCountsPerJobOrPerPage) {
  struct Case {
    int32_t type;
    int pages;
    int32_t expected;
  };
  // DTF counts the run operations once per job, DTG once per page.
  const Case cases[] = {{0, 0, 3}, {0, 2, 3}, {2, 0, 2}, {2, 2, 4}};
  for (const Case& c : cases) {
    Instance instance(OperationResource(c.type));
    ASSERT_EQ(instance.SetInts(SVIDS32_SV_INK_ORDER, {10}), SV_OK);
    ASSERT_EQ(instance.SetInts(SVIDS32_SV_PRINT_VSD, {1}), SV_OK);
    ASSERT_EQ(RunJob(instance, std::vector<std::vector<uint64_t>>(static_cast<size_t>(c.pages))), SV_OK);
    EXPECT_EQ(instance.GetInts(SVIDS32_SV_INK_AMOUNT), Ints{c.expected}) << c.type << " " << c.pages;
  }
}

TEST(InkAmount, ResetToAnotherTypeMovesTheRunOperationsButKeepsTheFamily) {
  Instance instance(OperationResource(0));
  ASSERT_TRUE(OperationResource(2).Write(instance.Path()));
  ASSERT_EQ(SvSetValue(instance.Handle(), SVIDS32_SV_PARAM_RESET, nullptr, 0), SV_OK);
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_INK_ORDER, {10}), SV_OK);
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_PRINT_VSD, {1}), SV_OK);
  ASSERT_EQ(RunJob(instance, {{}, {}}), SV_OK);
  EXPECT_EQ(instance.GetInts(SVIDS32_SV_INK_AMOUNT), Ints{4});
  const auto& impl = static_cast<sorvel::Sorvel*>(instance.Handle())->Impl();
  EXPECT_NE(dynamic_cast<sorvel::C1Calculator_DTF*>(impl.calculator.get()), nullptr);
}

TEST(InkAmount, PageOperationsCountByTheRepeatCountWithoutDots) {
  testkit::InkResourceWriter w = OperationResource(0);
  w.Int32(SVIDS32_SV_PAGE_OP_COUNTS, {3}).Int32(SVIDS32_SV_RUN_OP_COUNTS, {}).Int32(SVIDS32_SV_JOB_OP_COUNTS_A, {})
      .Int32(SVIDS32_SV_JOB_OP_COUNTS_B, {});
  Instance instance(w);
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_INK_ORDER, {10}), SV_OK);
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_PRINT_VSD, {1}), SV_OK);
  // 50.8 mm at 12.7 mm per feed: 4 scans, one direction: 8 operations of 3 x 1e6 x 2.
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_IMAGE_SIZE_Y, {720}), SV_OK);
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_SOURCE_RESOLUTION_Y, {360}), SV_OK);
  ASSERT_EQ(RunJob(instance, {{}}), SV_OK);
  EXPECT_EQ(instance.GetInts(SVIDS32_SV_INK_AMOUNT), Ints{5});
}

TEST(InkAmount, FailedPageEndKeepsItsCountsAndFailedJobEndLosesItsPages) {
  Instance instance(inktest::SingleInkResource());
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_INK_ORDER, {10}), SV_OK);
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_PRINT_VSD, {1}), SV_OK);
  SvHandle h = instance.Handle();
  const uint64_t counts[3] = {0, 0, 100000000};
  ASSERT_EQ(SvStartJob(h), SV_OK);
  ASSERT_EQ(SvStartPage(h), SV_OK);
  ASSERT_EQ(SvAddDotCount(h, 1, counts), SV_OK);
  ASSERT_EQ(SetDoubles(instance, SVIDS32_SV_INK_DENSITY, {}), SV_OK);
  ASSERT_EQ(SetDoubles(instance, SVIDS32_SV_DOT_WEIGHT, {}), SV_OK);
  EXPECT_EQ(SvEndPage(h), SV_ERR_RESOURCE);
  // The counts wait for the next page end that succeeds.
  ASSERT_EQ(SetDoubles(instance, SVIDS32_SV_DOT_WEIGHT, {10.0}), SV_OK);
  ASSERT_EQ(SvStartPage(h), SV_OK);
  ASSERT_EQ(SvAddDotCount(h, 1, counts), SV_OK);
  ASSERT_EQ(SvEndPage(h), SV_OK);
  EXPECT_EQ(SvEndJob(h), SV_ERR_RESOURCE); // no density
  EXPECT_TRUE(instance.GetInts(SVIDS32_SV_INK_AMOUNT).empty());
  // The failed job's pages are gone; this job has one page of its own.
  ASSERT_EQ(SetDoubles(instance, SVIDS32_SV_INK_DENSITY, {1.0}), SV_OK);
  ASSERT_EQ(RunJob(instance, {{0, 0, 100000000}}), SV_OK);
  EXPECT_EQ(instance.GetInts(SVIDS32_SV_INK_AMOUNT), Ints{100});
}

TEST(InkAmount, JobEndNamesWhatIsMissing) {
  struct Case {
    SvParamId id;
    Ints ints;
    Doubles doubles;
    std::string message;
  };
  const Case cases[] = {
      {SVIDS32_SV_INK_DENSITY, {}, {1.0, 1.0}, "33947649 is empty or size mismatch to 33619970."},
      {SVIDS32_SV_INK_ORDER, {10, 10}, {}, "16842755 is empty or size mismatch to 33619970."},
      {SVIDS32_SV_OPERATION_LIST, {}, {}, "33619975 is empty."},
      {SVIDS32_SV_INK_OP_MULTIPLIER, {}, {}, "33619971 is empty."},
  };
  for (const Case& c : cases) {
    inktest::LogCapture capture;
    Instance instance(inktest::SingleInkResource());
    ASSERT_EQ(instance.SetInts(SVIDS32_SV_INK_ORDER, {10}), SV_OK);
    if (c.doubles.empty())
      ASSERT_EQ(instance.SetInts(c.id, c.ints), SV_OK);
    else
      ASSERT_EQ(SetDoubles(instance, c.id, c.doubles), SV_OK);
    EXPECT_EQ(RunJob(instance, {}), SV_ERR_RESOURCE) << c.message;
    EXPECT_EQ(capture.Messages().back(), "Error Code:1, What:" + c.message);
  }
}

TEST(InkAmount, SamplePrinterJob) {
  Instance instance(testkit::SampleInkResource());
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_INK_ORDER, {1, 2, 3, 0}), SV_OK);
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_PRINT_UNIT, {1}), SV_OK);
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_PRINT_VSD, {1}), SV_OK);
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_SOURCE_RESOLUTION_X, {720}), SV_OK);
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_SOURCE_RESOLUTION_Y, {720}), SV_OK);
  // 508 mm x 246.9 mm: 39 scans of 6.35 mm, 78 one way, 1.096 s each: one flushing per page.
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_IMAGE_SIZE_X, {14400}), SV_OK);
  ASSERT_EQ(instance.SetInts(SVIDS32_SV_IMAGE_SIZE_Y, {7000}), SV_OK);
  // C 1e8 small dots (weighed under key 3), M medium, Y large (key 1), K none.
  ASSERT_EQ(RunJob(instance, {{100000000, 0, 0, 0, 100000000, 0, 0, 0, 100000000, 0, 0, 0}}), SV_OK);
  EXPECT_EQ(instance.GetInts(SVIDS32_SV_INK_AMOUNT), (Ints{20, 35, 65, 6}));
}

TEST(PageInk, DotCorrectionFollowsTheSpecialMode) {
  sorvel::ParamDict d;
  Put(d, SVIDS32_SV_INK_LIST, Ints{10});
  Put(d, SVIDS32_SV_VSD_LIST, Ints{1});
  Put(d, SVIDS32_SV_PRINT_VSD, Ints{1});
  Put(d, SVIDS32_SV_INK_ORDER, Ints{10});
  Put(d, SVIDS32_SV_DOT_KEY_LIST, Ints{0x101, 0x102, 0x103});
  Put(d, SVIDS32_SV_DOT_WEIGHT, Doubles{1.0, 1.0, 1.0});
  Put(d, SVIDS32_SV_DOT_CORRECTION, Doubles{0.9, 1.0, 1.1, 0.8, 1.0, 1.2});
  Put(d, SVIDS32_SV_SPECIAL_MODE_LIST, Ints{0, 5});
  Put(d, SVIDS32_SV_INK_FACTOR, Doubles{2.0});
  sorvel::C1Calculator_DTF calculator(d);
  const uint64_t counts[3] = {1, 10, 100};
  calculator.AddDotCount(1, counts);
  Put(d, SVIDS32_SV_SPECIAL_PRINT_MODE, Ints{5});
  EXPECT_DOUBLE_EQ(calculator.ComputeDotInk()[0], (100 * 0.8 + 10 * 1.0 + 1 * 1.2) * 2.0);
  Put(d, SVIDS32_SV_SPECIAL_PRINT_MODE, Ints{7}); // not listed: the first mode's entries
  EXPECT_DOUBLE_EQ(calculator.ComputeDotInk()[0], (100 * 0.9 + 10 * 1.0 + 1 * 1.1) * 2.0);
  Put(d, SVIDS32_SV_INK_FACTOR, Doubles{}); // factor 1.0
  Put(d, SVIDS32_SV_DOT_CORRECTION, Doubles{}); // correction 1.0
  EXPECT_DOUBLE_EQ(calculator.ComputeDotInk()[0], 111.0);
}

TEST(PageInk, DotKeysWithoutASizeAreLoggedPerInkWhileCorrectionIsOn) {
  inktest::LogCapture capture;
  sorvel::Logger::Global().Init();
  sorvel::ParamDict d;
  Put(d, SVIDS32_SV_INK_LIST, Ints{10, 20});
  Put(d, SVIDS32_SV_DOT_KEY_LIST, Ints{0x100, 0x8000});
  Put(d, SVIDS32_SV_DOT_WEIGHT, Doubles{1, 1, 1, 1});
  sorvel::C1Calculator_DTF calculator(d);
  calculator.ComputeDotInk();
  EXPECT_TRUE(capture.Messages().empty());
  Put(d, SVIDS32_SV_DOT_CORRECTION, Doubles{1.0});
  calculator.ComputeDotInk();
  EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"Not support dotSize 256", "Not support dotSize 256"}));
}

} // namespace
