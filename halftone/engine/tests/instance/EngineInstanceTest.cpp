/*
 * Follows an engine instance from creation through accepted and refused values, and checks the
 * memory pool and the recorded error code beneath it. The fixture tests create an instance, pass
 * values in through VEX_SetValue and read the outcome straight from jobValues. A refusal is judged
 * by its code and also by what it leaves behind, either live allocations or changed values. The
 * pool tests need no instance and compare the host's live block count before and after.
 */
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "EngineFixture.h"

namespace halftone::test {
namespace {

TEST_F(EngineTest, CreatesAnInstanceWithTheDefaultsAndDeletesItWithItsPool) {
  ASSERT_EQ(Create(), 0);
  EXPECT_EQ(instance_->classCount, 1);
  EXPECT_EQ(instance_->option.color_adj.gamma, -1);
  EXPECT_EQ(instance_->option.abwp_adj.mono_gamma, 220);
  EXPECT_EQ(instance_->jobValues.dutyBlocks[31], 1024);
  EXPECT_EQ(instance_->jobValues.special.mode, -1);
  EXPECT_EQ(instance_->jobValues.halfWidthEdge, -1);
  EXPECT_NE(instance_->bandProcessing, nullptr);
  // The pointer is null after creation although creation needs an ink set to check the output
  // type, so code that runs before a job starts must not read it.
  EXPECT_EQ(instance_->inkSet, nullptr); // the creation's own ink set was released
}

TEST_F(EngineTest, CreationRefusalsLeaveNothingAllocated) {
  EngineOptionRecord option;
  VEX_GetDefaultValue(&option);
  const uint8_t badId[] = {'X', 3, 0, 0, 0};
  const uint8_t userColorTooWide[] = {33, 1, 1, 0};
  const uint8_t userColorNoEntries[] = {4, 1, 0, 0};
  const uint8_t printerId[] = {' ', 3, 'a', 'b', 'c'};
  // The returned code is coarse and the recorded one names the exact reason: 20005 comes back for
  // six of the cases, each group with its own recorded code. The missing ink set returns 20008 and
  // records nothing, hence the 0.
  struct Case {
    const char* name;
    EngineHalftoneRecord halftone;
    EngineOptionRecord option;
    int32_t outputKind;
    int32_t classes;
    int32_t code;
    int32_t recorded;
  };
  // Copies the default options and changes only the copy, so a case differs from the defaults in
  // just the field it is about.
  auto with = [&](auto change) {
    EngineOptionRecord o = option;
    change(o);
    return o;
  };
  EngineHalftoneRecord fixed = CmykHalftone();
  fixed.output_type = 1012;
  EngineHalftoneRecord fixedGray = fixed;
  fixedGray.intent_type = 7;
  EngineHalftoneRecord noInks = CmykHalftone();
  noInks.output_type = 22;
  const Case cases[] = {
      {"printer id of an unknown form", CmykHalftone(), with([&](auto& o) { o.printer_id = badId; }), 1, 1, 20005, 2060001},
      {"user colour table of 33 inks", CmykHalftone(), with([&](auto& o) { o.user_spec_color = userColorTooWide; }), 1, 1, 20005, 2060003},
      {"user colour table without entries", CmykHalftone(), with([&](auto& o) { o.user_spec_color = userColorNoEntries; }), 1, 1, 20005, 2060003},
      {"fixed set with a toning intent", fixedGray, option, 1, 1, 20005, 21001},
      {"fixed set with a printer id", fixed, with([&](auto& o) { o.printer_id = printerId; }), 1, 1, 20005, 21002},
      {"host halftone with three classes", CmykHalftone(), option, 1, 3, 20005, 21003},
      {"no ink set for the output type", noInks, option, 1, 1, 20008, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first recorded code stays until it is reset, so without this a case would read the code
    // of the case before it.
    RecordEngineError(0);
    EngineImageRecord image = CmykImage();
    // Starts as a non-null value that is never dereferenced, so the null check below proves that
    // the refused call itself cleared the pointer.
    EngineInstance* out = reinterpret_cast<EngineInstance*>(1);
    EXPECT_EQ(VEX_CreateInstanceEx(&out, &image, &c.halftone, &c.option, &callbacks_, c.outputKind, c.classes, nullptr),
              c.code);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(LastEngineError(), c.recorded);
    EXPECT_EQ(LiveSinceSetUp(), 0);
  }
}

TEST_F(EngineTest, AFailedAllocationAtAnyStepLeavesNothingAllocated) {
  EngineOptionRecord option;
  VEX_GetDefaultValue(&option);
  // A printer id is given so that its copy adds one more allocation that can fail.
  const uint8_t printerId[] = {'0', 2, 0, 'a', 'b'};
  option.printer_id = printerId;
  // Moves the failing allocation one step further each round until creation succeeds. With n at 0
  // the first allocation already fails; success needs at least four to go through, so it cannot
  // come before n is 4.
  for (int n = 0; n < 12; ++n) {
    SCOPED_TRACE(n);
    host_.FailAllocAfter(n);
    const int32_t code = Create(CmykHalftone(), kOutputHostHalftone, &option);
    if (code == 0) {
      // The pool header, the ink set, the block of the instance's records and the printer id copy.
      EXPECT_GE(n, 4);
      break;
    }
    EXPECT_EQ(LiveSinceSetUp(), 0);
  }
  // Takes the failure setting away again before the fixture's teardown.
  host_.FailAllocAfter(-1);
}

TEST_F(EngineTest, MissingStringCallbackIsRefused) {
  // The callbacks are changed after SetUp and before Create, because creation is where the set is
  // checked.
  callbacks_.atoiFn = nullptr;
  EXPECT_EQ(Create(), 20002);
  EXPECT_EQ(LastEngineError(), 2030001);
}

TEST(DutyFactorModeBlock, ChecksSignatureTrailAndScale) {
  int32_t block[32];
  MakeDutyBlock(block, 1024);
  EXPECT_EQ(CheckDutyFactorModeBlock(block), 0);
  // A null block gives 0, the same answer as a good block, so 0 alone does not prove that a block
  // is there.
  EXPECT_EQ(CheckDutyFactorModeBlock(nullptr), 0);
  // Entry 4 holds the scale. A bad scale gives 2, while a damaged first or last entry gives 1.
  block[4] = 100;
  EXPECT_EQ(CheckDutyFactorModeBlock(block), 2);
  block[4] = 8192;
  block[31] = 0;
  EXPECT_EQ(CheckDutyFactorModeBlock(block), 1);
  MakeDutyBlock(block, 128);
  block[0] ^= 1;
  EXPECT_EQ(CheckDutyFactorModeBlock(block), 1);
}

// Kinds x refusals: every refused call leaves the values as they were.
TEST_F(EngineTest, SetValueKindsAndRefusals) {
  // Whether a kind is accepted can depend on the output type, the input type and the horizontal
  // expansion, so each case carries all three along with the values.
  struct Case {
    const char* name;
    int32_t outputType;
    int32_t inputType;
    int32_t hExpansion;
    int32_t kind;
    std::vector<int32_t> values;
    int32_t code;
  };
  std::vector<int32_t> duty(32, 1024);
  // Each list is zero but for one entry, so the result of a case comes from that entry alone.
  // Index 0 holds code 1, where 5 is accepted, while the same 5 at code 3 is refused; 256 is one
  // above the highest threshold.
  std::vector<int32_t> thresholdsCode3(32, 0), thresholdsCode1(32, 0), thresholdTooHigh(32, 0);
  thresholdsCode3[2] = 5;  // ink set 1: codes 1 2 3 0, so index 2 holds code 3
  thresholdsCode1[0] = 5;
  thresholdTooHigh[1] = 256;
  const Case cases[] = {
      {"duty block copied", 1, 4, 1, 768, duty, 0},
      {"W-print without ink 10", 1, 4, 1, 1024, {1}, 50031},
      {"W-print 0 always", 1, 4, 1, 1024, {0}, 0},
      {"W-print with ink 10", 7, 4, 1, 1024, {2}, 0},
      {"W-print on a fixed set", 1008, 4, 1, 1024, {0}, 50006},
      {"special mode 2", 1, 4, 1, 4096, {2}, 0},
      {"special mode 3", 1, 4, 1, 4096, {3}, 50008},
      {"special mode on a fixed set", 1010, 4, 1, 4096, {0}, 50007},
      {"threshold of code 3", 1, 4, 1, 4352, thresholdsCode3, 50016},
      {"threshold of code 1", 1, 4, 1, 4352, thresholdsCode1, 0},
      {"threshold above 255", 1, 4, 1, 4352, thresholdTooHigh, 50016},
      {"blank mode 1 with 4-channel input", 1, 4, 1, 4608, {1}, 0},
      {"blank mode 1 with 3-channel input", 1, 3, 1, 4608, {1}, 50018},
      {"blank mode 2", 1, 4, 1, 4608, {2}, 50018},
      {"half-width edge at half expansion", 1, 4, kHalfExpansion, 4864, {1}, 0},
      {"half-width edge at full width", 1, 4, 1, 4864, {1}, 50019},
      {"black edge 3 at half expansion", 1, 4, kHalfExpansion, 5120, {3}, 0},
      {"black edge 3 at full width", 1, 4, 1, 5120, {3}, 50020},
      {"black edge 0", 1, 4, 1, 5120, {0}, 0},
      {"calibration kind 769", 1, 4, 1, 769, duty, 50005},
      {"W-print calc kind 1025", 1, 4, 1, 1025, {0}, 50005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHalftoneRecord h = CmykHalftone();
    h.output_type = c.outputType;
    h.h_expansion = c.hExpansion;
    EngineImageRecord image = CmykImage();
    image.input_type = c.inputType;
    // Each case creates its own instance, so a value accepted in one case cannot show up in the
    // next.
    ASSERT_EQ(Create(h, kOutputHostHalftone, nullptr, image), 0);
    const EngineJobValues before = instance_->jobValues;
    const int32_t duty0 = instance_->jobValues.dutyBlocks[0];
    std::vector<int32_t> values = c.values;
    // VEX_SetValue gets a bare pointer without a length. Padding to 32 entries gives the one-value
    // cases a buffer as long as the block kinds use.
    values.resize(32, 0);
    EXPECT_EQ(VEX_SetValue(instance_, c.kind, values.data()), c.code);
    if (c.code != 0) {
      EXPECT_EQ(std::memcmp(&before.special, &instance_->jobValues.special, sizeof before.special), 0);
      EXPECT_EQ(std::memcmp(before.thresholds, instance_->jobValues.thresholds, sizeof before.thresholds), 0);
      EXPECT_EQ(before.blankMode, instance_->jobValues.blankMode);
      EXPECT_EQ(duty0, instance_->jobValues.dutyBlocks[0]);
      EXPECT_EQ(instance_->jobValues.wprintValues[0], 0);
    }
  }
}

TEST_F(EngineTest, DutyBlockIsReplacedOnlyWhileItIsNoValidModeBlock) {
  EngineOptionRecord option;
  VEX_GetDefaultValue(&option);
  // A valid mode block in the options locks the duty values: kind 768 is then refused with 50010.
  // With a scale of 100 the block does not count as one, and the same call goes through.
  MakeDutyBlock(option.multi_duty, 1024);
  ASSERT_EQ(Create(CmykHalftone(), kOutputHostHalftone, &option), 0);
  // The sevens form no mode block themselves, yet they are accepted below; what decides is the
  // block already held, not the new values.
  std::vector<int32_t> values(32, 7);
  EXPECT_EQ(VEX_SetValue(instance_, 768, values.data()), 50010);
  MakeDutyBlock(option.multi_duty, 100); // scale out of range: no such block
  ASSERT_EQ(Create(CmykHalftone(), kOutputHostHalftone, &option), 0);
  EXPECT_EQ(VEX_SetValue(instance_, 768, values.data()), 0);
  EXPECT_EQ(instance_->jobValues.dutyBlocks[0], 7);
}

TEST_F(EngineTest, UserInkTableNeedsKind4AndADutyModeBlock) {
  EngineOptionRecord option;
  VEX_GetDefaultValue(&option);
  const uint8_t table[] = {10, 20, 30, 40};
  // Four bytes of data with an element size of 1. The refusals below are met one after another:
  // first the output kind, then the missing duty mode block, then the element size.
  EngineDataRecord record{4, 1, table};
  ASSERT_EQ(Create(CmykHalftone(), kOutputHostHalftone, &option), 0);
  // Kind 5120 gives 50020 as well for a refused black edge value, so the code has to be read
  // together with the kind.
  EXPECT_EQ(VEX_SetValue(instance_, 1280, &record), 50020);
  ASSERT_EQ(Create(CmykHalftone(), kOutputKind4, &option), 0);
  EXPECT_EQ(VEX_SetValue(instance_, 1280, &record), 50022);
  MakeDutyBlock(option.multi_duty, 2048);
  ASSERT_EQ(Create(CmykHalftone(), kOutputKind4, &option), 0);
  record.elementSize = 3;
  EXPECT_EQ(VEX_SetValue(instance_, 1280, &record), 50023);
  record.elementSize = 1;
  EXPECT_EQ(VEX_SetValue(instance_, 1280, &record), 0);
  const EngineDataRecord& stored = instance_->jobValues.dataRecords[0];
  // The instance keeps its own copy, so the caller's table need not outlive the call.
  ASSERT_NE(stored.data, table);
  EXPECT_EQ(std::memcmp(stored.data, table, 4), 0);
  EXPECT_EQ(stored.size, 4);
}

TEST_F(EngineTest, RefusedSpecialInkLimitsAndCurvesStoreNothing) {
  ASSERT_EQ(Create(), 0);
  SpecialInkLimitsRecord limits{};
  // The bad value sits behind good ones on purpose. A setter that stored while it checked would
  // already have changed limitA[0], which must still be -1.
  limits.a[3] = 0x8001; // refused after three good values
  limits.maxA = 200;
  limits.maxB = 100;
  EXPECT_EQ(VEX_SetValue(instance_, 4112, &limits), 50011);
  EXPECT_EQ(instance_->jobValues.special.limitA[0], -1);
  EXPECT_EQ(instance_->jobValues.special.flags, 0);
  limits.a[3] = 0;
  limits.maxA = 100;
  limits.maxB = 200; // a below b
  EXPECT_EQ(VEX_SetValue(instance_, 4112, &limits), 50011);
  // The product is the maximum times the count: 0xFF000 times 16 is 0xFF00000.
  limits.maxA = 0xFF000;
  limits.maxB = 0;
  limits.count = 16;
  EXPECT_EQ(VEX_SetValue(instance_, 4112, &limits), 0);
  EXPECT_EQ(instance_->jobValues.special.productA, 0xFF00000);
  EXPECT_EQ(instance_->jobValues.special.flags, kSpecialLimitsGiven);

  // Five header bytes come before two rows of 256 two-byte values, which makes 512 bytes a row.
  // Bytes 1 and 2 give the row length with the low byte first: 0 + 1 * 256.
  std::vector<uint8_t> table(5 + 2 * 512, 0);
  table[0] = 2;
  table[1] = 0;
  table[2] = 1; // 256 values per row
  table[3] = 2;
  table[4] = 8; // bits must be 12
  // Byte 519 is the low byte of value 1 in row 1: 5 for the header, 512 for row 0 and 2 for value
  // 0. It is read back as curve2[1] once the record is accepted.
  table[5 + 512 + 2] = 7; // row 1, value 1
  SpecialInkCurvesRecord curves{3, {10, 20, 30, 0}, {5, 50, 25, 0}, 0, 1, table.data()};
  EXPECT_EQ(VEX_SetValue(instance_, 4128, &curves), 50013);
  EXPECT_EQ(instance_->jobValues.special.curveX[0], -1);
  table[4] = 12;
  // Rows count from 0, so with two rows 1 is the last valid index.
  curves.row2 = 2; // beyond the two rows
  EXPECT_EQ(VEX_SetValue(instance_, 4128, &curves), 50013);
  curves.row2 = 1;
  EXPECT_EQ(VEX_SetValue(instance_, 4128, &curves), 0);
  EXPECT_EQ(instance_->jobValues.special.curve2[1], 7);
  // The maximum is searched over the points 5, 50 and 25, so it is the middle one and not the
  // last.
  EXPECT_EQ(instance_->jobValues.special.curveMaxY, 50);
}

TEST(PoolTest, FreeingAForeignOrNullPointerFreesNothing) {
  testkit::EngineResourceHost host;
  EngineCallbackSet cb = host.Callbacks();
  // The live count belongs to the host class and not to one host object, so the test compares with
  // the count at its start instead of with zero.
  const int before = testkit::EngineResourceHost::LiveBlocks();
  EnginePool* a = CreatePool(cb.alloc, cb.free, reinterpret_cast<void*>(cb.memsetFn));
  EnginePool* b = CreatePool(cb.alloc, cb.free, reinterpret_cast<void*>(cb.memsetFn));
  void* block = PoolAlloc(a, 16);
  // A pool frees only blocks it handed out itself. The refused call leaves the block alive, which
  // is why pool a can still free it two lines down.
  EXPECT_EQ(PoolFree(b, block), kPoolBlockNotFound);
  EXPECT_EQ(PoolFree(b, nullptr), 0);
  EXPECT_EQ(PoolFree(a, block), 0);
  EXPECT_EQ(DestroyPool(a), 0);
  EXPECT_EQ(DestroyPool(b), 0);
  EXPECT_EQ(testkit::EngineResourceHost::LiveBlocks(), before);
}

// Records share blocks of the pool: each is zeroed, aligned and apart from the others, a block
// serves records until one does not fit, a record too large for a block gets one of its own,
// and no record is a block PoolFree would free.
TEST(PoolTest, RecordsAreCarvedFromSharedBlocksThatGoWithThePool) {
  testkit::EngineResourceHost host;
  EngineCallbackSet cb = host.Callbacks();
  const int before = testkit::EngineResourceHost::LiveBlocks();
  EnginePool* pool = CreatePool(cb.alloc, cb.free, reinterpret_cast<void*>(cb.memsetFn));
  ASSERT_NE(pool, nullptr);
  // Leaves out one block for the pool itself, so the result counts only the blocks opened for
  // records.
  auto blocks = [&] { return testkit::EngineResourceHost::LiveBlocks() - before - 1; };
  std::vector<uint8_t*> records;
  uint32_t carved = 0;
  // The sizes cover a tiny record, one that needs rounding up, an empty one and two large ones,
  // and all five must fit in one block.
  for (uint32_t size : {1u, 24u, 0u, 440u, 952u}) {
    auto* r = static_cast<uint8_t*>(PoolAllocRecord(pool, size));
    ASSERT_NE(r, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 16, 0u) << size;
    for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(r[i], 0) << size;
    // Fills the record with non-zero bytes, so a later record that overlapped it would fail its
    // own zero check.
    std::memset(r, 0xEE, size);
    if (!records.empty()) {
      EXPECT_GE(r - records.back(), 16) << size;
    }
    records.push_back(r);
    // Sizes are rounded up to 16, and an empty record still takes 16 so that its address stays its
    // own. The five take 16 + 32 + 16 + 448 + 960 = 1472 bytes.
    carved += (size + 15) / 16 * 16 + (size == 0 ? 16 : 0);
  }
  EXPECT_EQ(blocks(), 1);
  // Even the first record is not the start of its block, since 16 bytes lie in front of it, so
  // PoolFree does not find it. Records go only with the whole pool.
  EXPECT_EQ(PoolFree(pool, records[0]), kPoolBlockNotFound);
  EXPECT_EQ(PoolFree(pool, records[3]), kPoolBlockNotFound);
  EXPECT_EQ(blocks(), 1);
  // What is left of the block takes a record that fits; the next one opens a block.
  const uint32_t left = kPoolRecordsBlockSize - 16 - carved;
  ASSERT_NE(PoolAllocRecord(pool, left), nullptr);
  EXPECT_EQ(blocks(), 1);
  ASSERT_NE(PoolAllocRecord(pool, 1), nullptr);
  EXPECT_EQ(blocks(), 2);
  void* large = PoolAllocRecord(pool, kPoolRecordMax + 1);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(blocks(), 3);
  EXPECT_EQ(PoolAllocRecord(nullptr, 8), nullptr);
  EXPECT_EQ(DestroyPool(pool), 0);
  EXPECT_EQ(testkit::EngineResourceHost::LiveBlocks(), before);

  // A record that fits neither the current block nor the rest of the one before opens a block;
  // one that fits that rest goes there.
  pool = CreatePool(cb.alloc, cb.free, reinterpret_cast<void*>(cb.memsetFn));
  ASSERT_NE(pool, nullptr);
  // Each pair is a record size and the block count after it. 1200 and 1000 do not fit together and
  // take two blocks; 800 joins the 1000, and 500 goes back into the rest beside the 1200. After
  // that neither block has room for 300, so a third one opens.
  const std::pair<uint32_t, int> steps[] = {{1200, 1}, {1000, 2}, {800, 2}, {500, 2}, {300, 3}};
  for (const auto& [size, count] : steps) {
    ASSERT_NE(PoolAllocRecord(pool, size), nullptr) << size;
    EXPECT_EQ(blocks(), count) << size;
  }
  EXPECT_EQ(DestroyPool(pool), 0);
  EXPECT_EQ(testkit::EngineResourceHost::LiveBlocks(), before);
}

// Workers of several instances record at once: the first code stays, later ones never replace it.
TEST(EngineErrorThread, FirstCodeWinsUnderConcurrentWriters) {
  RecordEngineError(0);
  // Holds the threads back until all four exist, so that their first writes really compete.
  std::atomic<bool> go{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&go, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 1000; ++i) RecordEngineError(100 + t);
    });
  go = true;
  for (auto& w : workers) w.join();
  const int32_t first = LastEngineError();
  // Which thread wins is left open, so any of the four codes, 100 to 103, is right. What matters
  // is that the winner stays, even against the later 999, until a 0 resets it.
  EXPECT_GE(first, 100);
  EXPECT_LE(first, 103);
  RecordEngineError(999);
  EXPECT_EQ(LastEngineError(), first);
  RecordEngineError(0);
  EXPECT_EQ(LastEngineError(), 0);
}

} // namespace
} // namespace halftone::test
