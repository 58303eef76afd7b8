// The spool ring with its delivery thread: records that end at or cross the end of the memory,
// data kinds kept across a change, refusals seen once, every operation by ring state, and many
// blocks of every size arriving whole, in order, on the one delivery thread.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "Spooler.h"
#include "testkit/RecordingSpool.h"

namespace pipeline::test {
namespace {

using testkit::RecordingSpool;

constexpr uint32_t kMiB = 1u << 20;

AnySpoolFunction Plain() { return reinterpret_cast<AnySpoolFunction>(&RecordingSpool::Plain); }
AnySpoolFunction Extended() { return reinterpret_cast<AnySpoolFunction>(&RecordingSpool::Extended); }

std::vector<uint8_t> Pattern(uint32_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

TEST(SpoolRingThread, RecordsAtTheEndInOneCallAcrossItInTwo) {
  RecordingSpool spool;
  Spooler spooler(0, Plain(), &spool);
  int32_t size = 1;
  ASSERT_EQ(spooler.StartRing(&size), TROV_OK);
  const auto a = Pattern(1000, 1);
  const auto b = Pattern(kMiB - 8 - 1000, 2); // ends exactly at the end of the memory
  const auto c = Pattern(100, 3);
  const auto d = Pattern(kMiB - 50, 4);       // crosses the end
  for (const auto* block : {&a, &b, &c, &d}) {
    ASSERT_EQ(spooler.Send(block->data(), static_cast<uint32_t>(block->size())), 1);
    ASSERT_EQ(spooler.Ring().WaitEmpty(), 1);
  }
  ASSERT_EQ(spooler.Ring().Stop(), TROV_OK);
  const auto blocks = spool.Blocks();
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(blocks[1].bytes, b);
  EXPECT_EQ(blocks[2].bytes, c);
  EXPECT_EQ(blocks[3].bytes.size() + blocks[4].bytes.size(), d.size());
  EXPECT_EQ(blocks[3].bytes.size(), kMiB - (4 + 100 + 4));
  EXPECT_EQ(blocks[3].bytes, std::vector<uint8_t>(d.begin(), d.begin() + (kMiB - 108)));
  for (const auto& block : blocks) EXPECT_NE(block.thread, std::this_thread::get_id());
}

TEST(SpoolRingThread, KindOfAPutBlockIsKeptWhenTheKindChanges) {
  RecordingSpool spool;
  Spooler spooler(1, Extended(), &spool);
  int32_t size = 1;
  ASSERT_EQ(spooler.StartRing(&size), TROV_OK);
  const uint8_t bytes[] = {9, 9};
  ASSERT_EQ(spooler.SetDataKind(200), TROV_OK);
  ASSERT_EQ(spooler.Send(bytes, 2), 1);
  ASSERT_EQ(spooler.SetDataKind(221), TROV_OK);
  ASSERT_EQ(spooler.Send(bytes, 1), 1);
  ASSERT_EQ(spooler.Ring().Stop(), TROV_OK);
  const auto blocks = spool.Blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].kind, 200);
  EXPECT_EQ(blocks[1].kind, 221);
}

TEST(SpoolRingThread, ARefusalFailsOneWaitOnly) {
  RecordingSpool spool;
  Spooler spooler(0, Plain(), &spool);
  int32_t size = 1;
  ASSERT_EQ(spooler.StartRing(&size), TROV_OK);
  spool.AnswerAt(0, 0);
  spool.CloseGate();
  // The first block fills the ring, so the end mark waits until the refusal is seen.
  const auto full = Pattern(kMiB - 4, 5);
  ASSERT_EQ(spooler.Send(full.data(), static_cast<uint32_t>(full.size())), 1);
  spool.WaitForCalls(1);
  std::thread opener([&] { spool.OpenGate(); });
  EXPECT_EQ(spooler.PutEndMark(), 0);
  opener.join();
  EXPECT_EQ(spooler.Ring().WaitEmpty(), 1);
  // Refused again: the drain fails once, the next one succeeds.
  spool.AnswerAt(1, 0);
  const uint8_t bytes[] = {1};
  ASSERT_EQ(spooler.Send(bytes, 1), 1);
  EXPECT_EQ(spooler.Drain(), 0);
  EXPECT_EQ(spooler.Drain(), 1);
  EXPECT_EQ(spooler.Ring().Stop(), TROV_OK);
}

TEST(SpoolRingThread, BlocksLargerThanTheRingGoOutWholeAfterTheRest) {
  RecordingSpool spool;
  Spooler spooler(0, Plain(), &spool);
  int32_t size = 1;
  ASSERT_EQ(spooler.StartRing(&size), TROV_OK);
  const auto small = Pattern(10, 6);
  const auto large = Pattern(kMiB, 7);
  ASSERT_EQ(spooler.Send(small.data(), 10), 1);
  ASSERT_EQ(spooler.Send(large.data(), kMiB), 1);
  ASSERT_EQ(spooler.Ring().Stop(), TROV_OK);
  const auto blocks = spool.Blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].bytes, large);
  EXPECT_FALSE(spool.EnteredTwice());
}

TEST(SpoolRingThread, StartingARunningRingStopsItFirst) {
  RecordingSpool spool;
  Spooler spooler(0, Plain(), &spool);
  int32_t size = 1;
  ASSERT_EQ(spooler.StartRing(&size), TROV_OK);
  const uint8_t a[] = {1, 2};
  ASSERT_EQ(spooler.Send(a, 2), 1);
  ASSERT_EQ(spooler.StartRing(&size), TROV_OK); // the first block is delivered, not freed
  ASSERT_EQ(spooler.Send(a, 1), 1);
  ASSERT_EQ(spooler.Ring().Stop(), TROV_OK);
  EXPECT_EQ(spool.Bytes(), (std::vector<uint8_t>{1, 2, 1}));
}

TEST(SpoolRingThread, ManyBlocksArriveWholeInOrderOnOneThread) {
  RecordingSpool spool;
  Spooler spooler(0, Plain(), &spool);
  int32_t size = 1;
  ASSERT_EQ(spooler.StartRing(&size), TROV_OK);
  std::mt19937 random(17);
  std::vector<uint8_t> sent;
  for (int i = 0; i < 400; ++i) {
    const auto block = Pattern(static_cast<uint32_t>(random() % 20000 + 1), static_cast<uint8_t>(i));
    sent.insert(sent.end(), block.begin(), block.end());
    ASSERT_EQ(spooler.Send(block.data(), static_cast<uint32_t>(block.size())), 1);
    if (i % 50 == 0) {
      ASSERT_EQ(spooler.PutEndMark(), 1);
    }
  }
  ASSERT_EQ(spooler.Drain(), 1);
  ASSERT_EQ(spooler.Ring().Stop(), TROV_OK);
  EXPECT_EQ(spool.Bytes(), sent);
  EXPECT_FALSE(spool.EnteredTwice());
  std::thread::id delivery = spool.Blocks().front().thread;
  for (const auto& block : spool.Blocks()) EXPECT_EQ(block.thread, delivery);
}

// Every ring operation in every state of the ring.
enum class RingState { NotStarted, Running, Stopped, Refused };
enum class RingOp { Send, WaitEmpty, Drain, PutEndMark, SetDataKind, Stop };

struct RingRow {
  const char* name;
  RingState state;
  RingOp op;
  int64_t result;
  bool callerOnThisThread; // for Send: the block reached the caller on the calling thread
};

const RingRow kRingRows[] = {
    {"NotStartedSend", RingState::NotStarted, RingOp::Send, 1, true},
    {"NotStartedWaitEmpty", RingState::NotStarted, RingOp::WaitEmpty, 1, false},
    {"NotStartedDrain", RingState::NotStarted, RingOp::Drain, 1, false},
    {"NotStartedEndMark", RingState::NotStarted, RingOp::PutEndMark, 1, false},
    {"NotStartedKind", RingState::NotStarted, RingOp::SetDataKind, TROV_OK, false},
    {"NotStartedStop", RingState::NotStarted, RingOp::Stop, TROV_OK, false},
    {"RunningSend", RingState::Running, RingOp::Send, 1, false},
    {"RunningWaitEmpty", RingState::Running, RingOp::WaitEmpty, 1, false},
    {"RunningDrain", RingState::Running, RingOp::Drain, 1, false},
    {"RunningEndMark", RingState::Running, RingOp::PutEndMark, 1, false},
    {"RunningKind", RingState::Running, RingOp::SetDataKind, TROV_OK, false},
    {"RunningStop", RingState::Running, RingOp::Stop, TROV_OK, false},
    {"StoppedSend", RingState::Stopped, RingOp::Send, 1, true},
    {"StoppedWaitEmpty", RingState::Stopped, RingOp::WaitEmpty, 1, false},
    {"StoppedDrain", RingState::Stopped, RingOp::Drain, 1, false},
    {"StoppedEndMark", RingState::Stopped, RingOp::PutEndMark, 1, false},
    {"StoppedKind", RingState::Stopped, RingOp::SetDataKind, TROV_OK, false},
    {"StoppedStop", RingState::Stopped, RingOp::Stop, TROV_OK, false},
    {"RefusedSend", RingState::Refused, RingOp::Send, 0, false},
    {"RefusedWaitEmpty", RingState::Refused, RingOp::WaitEmpty, 0, false},
    {"RefusedDrain", RingState::Refused, RingOp::Drain, 0, false},
    {"RefusedEndMark", RingState::Refused, RingOp::PutEndMark, 0, false},
    {"RefusedKind", RingState::Refused, RingOp::SetDataKind, TROV_ERR_SPOOL, false},
    {"RefusedStop", RingState::Refused, RingOp::Stop, TROV_ERR_SPOOL, false},
};

class SpoolRingThreadStates : public ::testing::TestWithParam<RingRow> {};

TEST_P(SpoolRingThreadStates, OperationGivesItsResult) {
  const RingRow& row = GetParam();
  RecordingSpool spool;
  Spooler spooler(1, Extended(), &spool);
  int32_t size = 1;
  if (row.state != RingState::NotStarted) {
    ASSERT_EQ(spooler.StartRing(&size), TROV_OK);
  }
  if (row.state == RingState::Stopped) {
    ASSERT_EQ(spooler.Ring().Stop(), TROV_OK);
  }
  if (row.state == RingState::Refused) {
    // A refused block that fills the ring: every operation waits until the refusal is seen.
    spool.AnswerAt(0, 0);
    const auto full = Pattern(kMiB - 4, 1);
    ASSERT_EQ(spooler.Send(full.data(), static_cast<uint32_t>(full.size())), 1);
  }
  const uint8_t bytes[] = {2, 3};
  int64_t result = -99;
  switch (row.op) {
    case RingOp::Send: result = spooler.Send(bytes, 2); break;
    case RingOp::WaitEmpty: result = spooler.Ring().WaitEmpty(); break;
    case RingOp::Drain: result = spooler.Drain(); break;
    case RingOp::PutEndMark: result = spooler.PutEndMark(); break;
    case RingOp::SetDataKind: result = spooler.SetDataKind(210); break;
    case RingOp::Stop: result = spooler.Ring().Stop(); break;
  }
  EXPECT_EQ(result, row.result);
  spooler.Ring().Stop();
  if (row.op == RingOp::Send && row.result == 1) {
    const auto blocks = spool.Blocks();
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.back().thread == std::this_thread::get_id(), row.callerOnThisThread);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SpoolRingThreadStates, ::testing::ValuesIn(kRingRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pipeline::test
