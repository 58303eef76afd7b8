// Job starts whose reader names its resources' identity share one parse of the print-mode
// resource set: a further job start on the same bytes and halftone record reads nothing and gets
// the same records and codes; other bytes, another record or a failed parse are parsed again.
#include <cstring>
#include <memory>

#include "EngineCodes.h"
#include "EngineFixture.h"
#include "JobStart.h"
#include "testkit/ChainContainers.h"
#include "testkit/EngineSampleSet.h"

namespace halftone::test {
namespace {

using testkit::SampleIds;

// What the test's readers lend: every host holds the sample bytes, so one token stands for all.
std::shared_ptr<const void> sampleBytesToken;
std::shared_ptr<const void> SampleBytesIdentity(void*) { return sampleBytesToken; }

class SharedResourceSetTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    for (auto& [id, bytes] : testkit::SampleHalftoneResources()) host_.Put(id, bytes);
    sampleBytesToken = std::make_shared<const int>(0);
    callbacks_.resourceIdentity = &SampleBytesIdentity;
  }
  void TearDown() override {
    sampleBytesToken = nullptr;
    EngineTest::TearDown();
  }
  // Opens and closes a set on a pool of its own, which keeps what the set holds until it goes.
  struct Opened {
    EnginePool* pool = nullptr;
    ModeResourceSet* set = nullptr;
    InkSet* inks = nullptr;
  };
  Opened Open(const EngineHalftoneRecord& h) {
    Opened o;
    o.pool = CreatePool(callbacks_.alloc, callbacks_.free, reinterpret_cast<void*>(callbacks_.memsetFn));
    o.set = OpenResourceSet(&o.inks, h, callbacks_, o.pool);
    return o;
  }
  void Close(Opened& o) {
    if (o.set != nullptr) {
      EXPECT_EQ(CloseResourceSet(o.set), 0);
    }
    DestroyPool(o.pool);
    o = Opened{};
  }
};

TEST_F(SharedResourceSetTest, AFurtherJobStartOnTheSameBytesReadsNothingAndStartsTheSameJob) {
  const EngineHalftoneRecord h = CmykHalftone(testkit::SampleConditions()[0]);
  ASSERT_EQ(Create(h), 0);
  VEX_CPR_JOB_SETTING setting = DefaultSetting();
  ASSERT_EQ(VEX_StartJob(instance_, &setting), 0) << LastEngineError();
  EXPECT_EQ(host_.TotalReads(), 7);
  EngineInstance* further = nullptr;
  const EngineImageRecord image = CmykImage();
  ASSERT_EQ(VEX_CreateInstanceEx(&further, &image, &h, nullptr, &callbacks_, kOutputHostHalftone, 1, nullptr), 0);
  ASSERT_EQ(VEX_StartJob(further, &setting), 0) << LastEngineError();
  EXPECT_EQ(host_.TotalReads(), 7);
  EXPECT_EQ(host_.Outstanding(), 0);
  // Both jobs hold the one shared ink set; it is the ink set the instance's own parse gives.
  EXPECT_EQ(further->inkSet, instance_->inkSet);
  callbacks_.resourceIdentity = nullptr;
  Opened plain = Open(h);
  ASSERT_NE(plain.set, nullptr);
  EXPECT_EQ(std::memcmp(plain.inks, further->inkSet, sizeof(InkSet)), 0);
  EXPECT_EQ(host_.TotalReads(), 14);
  Close(plain);
  EXPECT_EQ(VEX_DeleteInstance(further), 0);
}

TEST_F(SharedResourceSetTest, OtherBytesOrAnotherRecordAreParsedAgainAndTheSetGoesWithItsLastHolder) {
  const EngineHalftoneRecord h = CmykHalftone(testkit::SampleConditions()[0]);
  Opened first = Open(h), second = Open(h);
  ASSERT_NE(first.set, nullptr);
  ASSERT_NE(second.set, nullptr);
  EXPECT_EQ(host_.TotalReads(), 7);
  EXPECT_EQ(GetModeLutSet(second.set, 0), GetModeLutSet(first.set, 0));
  EXPECT_NE(second.set, first.set); // each instance closes a view of its own
  Opened other = Open(CmykHalftone(testkit::SampleConditions()[1]));
  ASSERT_NE(other.set, nullptr);
  EXPECT_GT(host_.TotalReads(), 7);
  const int afterOther = host_.TotalReads();
  sampleBytesToken = std::make_shared<const int>(1); // the reader's bytes changed
  Opened changed = Open(h);
  ASSERT_NE(changed.set, nullptr);
  EXPECT_GT(host_.TotalReads(), afterOther);
  EXPECT_NE(GetModeLutSet(changed.set, 0), GetModeLutSet(first.set, 0));
  for (Opened* o : {&first, &second, &other, &changed}) Close(*o);
  // Nobody holds the set any more: the next job start parses again.
  const int beforeAgain = host_.TotalReads();
  Opened again = Open(h);
  ASSERT_NE(again.set, nullptr);
  EXPECT_EQ(host_.TotalReads() - beforeAgain, 7);
  Close(again);
}

// A LUT container whose grey curve falls: the parse records 440058 and goes on without the curve.
TEST_F(SharedResourceSetTest, EveryJobStartThatTakesTheSetRecordsTheCodesItsParseRecorded) {
  testkit::ChainContainerSpec lut;
  lut.dimension = 4;
  lut.monochrome = true;
  lut.curvePoints = {0, 200, 100, 255};
  lut.curveValues = {0, 200, 100, 255};
  host_.Put(SampleIds::kLutContainer, testkit::ChainContainer(lut));
  const EngineHalftoneRecord h = CmykHalftone(testkit::SampleConditions()[0]);
  RecordEngineError(0);
  Opened first = Open(h);
  ASSERT_NE(first.set, nullptr);
  EXPECT_EQ(LastEngineError(), kLutCurveRange);
  EXPECT_EQ(GetModeLutSet(first.set, 0)->mlut.present, 0);
  const int reads = host_.TotalReads();
  RecordEngineError(0);
  Opened further = Open(h);
  ASSERT_NE(further.set, nullptr);
  EXPECT_EQ(host_.TotalReads(), reads);
  EXPECT_EQ(LastEngineError(), kLutCurveRange);
  Close(first);
  Close(further);
  RecordEngineError(0);
}

TEST_F(SharedResourceSetTest, AFailedParseIsNotKeptAndEveryJobStartRecordsItsCode) {
  EngineHalftoneRecord h = CmykHalftone(testkit::SampleConditions()[0]);
  h.ht_type = 9; // no row of the sample table
  for (int round = 0; round < 2; ++round) {
    RecordEngineError(0);
    const int before = host_.ReadsOf(SampleIds::kModeTable);
    Opened o = Open(h);
    EXPECT_EQ(o.set, nullptr) << round;
    EXPECT_EQ(o.inks, nullptr) << round;
    EXPECT_EQ(LastEngineError(), kModeNoRowMatches) << round;
    EXPECT_EQ(host_.ReadsOf(SampleIds::kModeTable) - before, 1) << round;
    Close(o);
  }
  RecordEngineError(0);
}

} // namespace
} // namespace halftone::test
