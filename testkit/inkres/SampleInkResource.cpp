#include "inkmeter/SvParamId.h"
#include "testkit/InkResourceWriter.h"

namespace testkit {

InkResourceWriter SampleInkResource() {
  // Dot keys: (mode << 8) | size for the two dot-size modes, then the two operations (bit 0x8000):
  // flushing and cleaning. Weights are picolitres per dot or per operation, so that job totals
  // divided by 1e9 and by the density (1.0) are millilitres. The pipeline hands the counts of its
  // value-1 (small) pixels in the slot the module adds under key |3 and its value-3 (large)
  // pixels under key |1, so key |3 carries a small dot's weight and key |1 a large one's. The
  // inks are the sample print mode's codes: C 1, M 2, Y 3, K 0.
  constexpr int32_t kFlushing = 0x8001, kCleaning = 0x8002;
  InkResourceWriter w;
  w.Int32(SVIDS32_SV_RESOURCE_LOWEST_VERSION, {10300})
      .Int32(SVIDS32_SV_CALCULATOR_TYPE, {kSvCalculatorLfp})
      .Int32(SVIDS32_SV_INK_LIST, {1, 2, 3, 0}) // C, M, Y, K
      .Float64(SVIDS32_SV_INK_DENSITY, {1.0, 1.0, 1.0, 1.0})
      .Int32(SVIDS32_SV_VSD_LIST, {1, 2})
      .Int32(SVIDS32_SV_DOT_KEY_LIST, {0x101, 0x102, 0x103, 0x201, 0x202, 0x203, kFlushing, kCleaning})
      .Float64(SVIDS32_SV_DOT_WEIGHT, {
                                          6.0, 6.0, 6.0, 6.0,                 // mode 1, key 1: large
                                          3.0, 3.0, 3.0, 3.0,                 // mode 1, key 2: medium
                                          1.5, 1.5, 1.5, 1.5,                 // mode 1, key 3: small
                                          14.0, 14.0, 14.0, 14.0,             // mode 2, key 1: large
                                          8.0, 8.0, 8.0, 8.0,                 // mode 2, key 2: medium
                                          4.0, 4.0, 4.0, 4.0,                 // mode 2, key 3: small
                                          50000.0, 50000.0, 50000.0, 50000.0, // one flushing
                                          5.0e7, 5.0e7, 5.0e7, 6.0e7,         // one cleaning
                                      })
      .Int32(SVIDS32_SV_OPERATION_LIST, {kFlushing, kCleaning})
      .Int32(SVIDS32_SV_INK_OP_MULTIPLIER, {1})
      // Flushing during every page, a cleaning once per job, four flushings at the job's end.
      .Int32(SVIDS32_SV_PAGE_OP_COUNTS, {1, 1, 1, 1, 0, 0, 0, 0})
      .Int32(SVIDS32_SV_RUN_OP_COUNTS, {0, 0, 0, 0, 1, 1, 1, 1})
      .Int32(SVIDS32_SV_RUN_OP_TIMES, {1})
      .Int32(SVIDS32_SV_JOB_OP_COUNTS_A, {4, 4, 4, 4, 0, 0, 0, 0})
      .Int32(SVIDS32_SV_JOB_OP_TIMES_A, {1})
      // Print units 1 and 2: feeds of 180 and 90 dots at 720 dpi.
      .Int32(SVIDS32_SV_PRINT_UNIT_LIST, {1, 2})
      .Int32(SVIDS32_SV_FEED_DOTS, {180, 90})
      .Int32(SVIDS32_SV_FEED_RESOLUTION, {720, 720})
      // Scan speeds in millimetres per second per dot-size mode; a flushing every 60 s of scanning.
      .Float64(SVIDS32_SV_SCAN_SPEED, {500.0, 800.0})
      .Float64(SVIDS32_SV_SCAN_MARGIN, {40.0})
      .Float64(SVIDS32_SV_OP_INTERVAL, {60.0});
  return w;
}

} // namespace testkit
