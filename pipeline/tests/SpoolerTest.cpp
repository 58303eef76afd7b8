// The spool channel without a ring: the spool forms, first-data marks, ESC i, the hold list and
// the ring's start by spool type and size.
#include <gtest/gtest.h>

#include <thread>

#include "ParamStoreFixture.h"
#include "Spooler.h"
#include "TrovParamIds.h"
#include "Profiler.h"
#include "testkit/RecordingSpool.h"
#include "testkit/TempDir.h"

namespace pipeline::test {
namespace {

using testkit::RecordingSpool;

AnySpoolFunction PlainSpool() { return reinterpret_cast<AnySpoolFunction>(&RecordingSpool::Plain); }
AnySpoolFunction ExtendedSpool() { return reinterpret_cast<AnySpoolFunction>(&RecordingSpool::Extended); }

class SpoolerFixture : public ParamStoreFixture {
protected:
  void SetUp() override {
    ParamStoreFixture::SetUp();
    DeclareInt(paramid::kEscISent, 0);
    DeclareInt(paramid::kMwSpoolBufferSize, 0);
  }
  int32_t* SpoolSize(int32_t mib) {
    void* pointer = nullptr;
    EXPECT_EQ(table_.SetTypedValue(paramid::kMwSpoolBufferSize, &mib, 1, false), TROV_OK);
    EXPECT_EQ(table_.GetValuePointer(paramid::kMwSpoolBufferSize, &pointer, false), TROV_OK);
    return static_cast<int32_t*>(pointer);
  }
  RecordingSpool spool_;
};

TEST_F(SpoolerFixture, EachSpoolTypeCallsItsForm) {
  Spooler plain(0, PlainSpool(), &spool_);
  Spooler extended(1, ExtendedSpool(), &spool_);
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(plain.Send(bytes, 3), 1);
  ASSERT_EQ(extended.SetDataKind(221), TROV_OK);
  EXPECT_EQ(extended.Send(bytes, 2), 1);
  const auto blocks = spool_.Blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].kind, -1);
  EXPECT_EQ(blocks[0].bytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(blocks[1].kind, 221);
  // The band types have no byte form.
  Spooler band(3, PlainSpool(), &spool_);
  EXPECT_EQ(band.Send(bytes, 3), 0);
  EXPECT_EQ(band.BandFunction(), reinterpret_cast<TROV_BAND_FUNC>(PlainSpool()));
  Spooler none(0, nullptr, nullptr);
  EXPECT_EQ(none.Send(bytes, 3), 0);
}

TEST_F(SpoolerFixture, RasterCommandIsSeenFromTwoBytesOnAlsoWhileHeld) {
  Spooler spooler(0, PlainSpool(), &spool_);
  spooler.SetParamStore(&store_);
  spooler.SetHold(true);
  const uint8_t escape[] = {0x1B};
  EXPECT_EQ(spooler.Output(escape, 1), 1);
  EXPECT_EQ(Int(paramid::kEscISent), 0);
  const uint8_t raster[] = {0x1B, 0x69};
  EXPECT_EQ(RasterOutFunc(&spooler, raster, 2), 1);
  EXPECT_EQ(Int(paramid::kEscISent), 1);
  EXPECT_EQ(spool_.Count(), 0u);
  EXPECT_EQ(spooler.HeldCount(), 2u);
  EXPECT_EQ(RasterOutFunc(nullptr, raster, 2), 0);
  EXPECT_EQ(spooler.SendHeld(), 1);
  EXPECT_EQ(spool_.Bytes(), (std::vector<uint8_t>{0x1B, 0x1B, 0x69}));
  EXPECT_EQ(spooler.HeldCount(), 0u);
}

TEST_F(SpoolerFixture, ResultTwoAcceptsButStopsTheHeldChunks) {
  Spooler spooler(0, PlainSpool(), &spool_);
  spool_.AnswerAt(0, 2);
  const uint8_t a[] = {1}, b[] = {2}, c[] = {3};
  EXPECT_EQ(spooler.Send(a, 1), 2);
  spooler.SetHold(true);
  spooler.Output(b, 1);
  spooler.Output(c, 1);
  EXPECT_EQ(spooler.SendHeld(), 1); // blocks 1 and 2 answer 1
  spool_.AnswerAt(3, 2);
  spooler.Output(a, 1);
  spooler.Output(b, 1);
  EXPECT_EQ(spooler.SendHeld(), 2); // block 3 answers 2: it and the next stay held
  EXPECT_EQ(spooler.HeldCount(), 2u);
}

TEST_F(SpoolerFixture, FirstSendsAreMarked) {
  Profiler profiler;
  testkit::TempDir dir;
  const std::string log = dir.File("time.log");
  profiler.Start(log.c_str());
  Spooler spooler(0, PlainSpool(), &spool_);
  spooler.SetProfiler(&profiler);
  const uint8_t raster[] = {0x1B, 0x69, 0};
  spooler.Send(raster + 2, 1);
  spooler.Send(raster + 2, 1);
  spooler.Output(raster, 3);
  spooler.Output(raster, 3);
  profiler.Flush();
  std::string text = testkit::ReadFileText(log);
  EXPECT_EQ(text.find("Send 1st Command"), text.rfind("Send 1st Command"));
  EXPECT_NE(text.find("Send 1st Ht Data"), std::string::npos);
  EXPECT_EQ(text.find("Send 1st Ht Data"), text.rfind("Send 1st Ht Data"));
}

TEST_F(SpoolerFixture, RingStartsOnlyForByteTypesAndASize) {
  Spooler band(2, PlainSpool(), &spool_);
  EXPECT_EQ(band.StartRing(SpoolSize(4)), TROV_OK);
  EXPECT_FALSE(band.Ring().IsRunning());
  Spooler plain(0, PlainSpool(), &spool_);
  EXPECT_EQ(plain.StartRing(nullptr), TROV_OK);
  EXPECT_EQ(plain.StartRing(SpoolSize(0)), TROV_OK);
  EXPECT_FALSE(plain.Ring().IsRunning());
  const uint8_t bytes[] = {5};
  plain.Send(bytes, 1);
  ASSERT_EQ(spool_.Count(), 1u);
  EXPECT_EQ(spool_.Blocks()[0].thread, std::this_thread::get_id());
}

TEST_F(SpoolerFixture, SizesOf2GiBOrMoreAreNotPositiveAndAreLowered) {
  Spooler spooler(0, PlainSpool(), &spool_);
  int32_t* size = SpoolSize(2048);
  ASSERT_EQ(spooler.StartRing(size), TROV_OK);
  const int32_t kept = Int(paramid::kMwSpoolBufferSize);
  if (sizeof(void*) == 8) {
    EXPECT_EQ(kept, 1998);
  } else {
    // A 32-bit process may have to go lower still, by the same steps.
    EXPECT_TRUE(kept <= 1998 && (1998 - kept) % 50 == 0) << kept;
  }
  EXPECT_EQ(spooler.Ring().Size(), static_cast<uint32_t>(kept) << 20);
  EXPECT_EQ(spooler.Ring().Stop(), TROV_OK);
  // No size at all fits: the value becomes 0.
  int32_t negative = -5;
  SpoolRing ring;
  EXPECT_EQ(ring.Allocate(&negative), TROV_ERR_MEMORY);
  EXPECT_EQ(negative, 0);
}

} // namespace
} // namespace pipeline::test
