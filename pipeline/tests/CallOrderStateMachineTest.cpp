// The call order as one table: every event in every state, the result and the state after a commit.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "CallOrderStateMachine.h"

namespace pipeline {
namespace {

constexpr std::array<int32_t, 15> kEvents = {kEventCreate,     kEventStartJob,  kEventEndJob,   kEventStartPage,
                                             kEventEndPage,    kEventStartRepeat, kEventDoRepeat, kEventEndRepeat,
                                             kEventBand,       kEventGet,       kEventSet,      kEventEnumPmIndex,
                                             kEventEnumPmInfoId, kEventPmInfoValue, kEventIdfData};

// Commits that lead from state 0 to each state.
const std::array<std::vector<int32_t>, 7> kPaths = {{
    {},
    {kEventCreate},
    {kEventCreate, kEventStartJob},
    {kEventCreate, kEventStartJob, kEventStartPage},
    {kEventCreate, kEventStartJob, kEventStartRepeat},
    {kEventCreate, kEventStartJob, kEventStartRepeat, kEventStartPage},
    {kEventCreate, kEventStartJob, kEventStartRepeat, kEventStartPage, kEventEndPage},
}};

// Per state, per event in the order of kEvents: the state after the commit, or -1 when refused.
constexpr int32_t X = -1;
constexpr std::array<std::array<int32_t, 15>, 7> kExpected = {{
    //  cre  sj  ej  sp  ep  sr  dr  er  bnd get set ep1 ep2 pmv idf
    {{1, X, X, X, X, X, X, X, X, X, X, X, X, X, X}},
    {{X, 2, X, X, X, X, X, X, X, 1, 1, 1, 1, 1, X}},
    {{X, X, 1, 3, X, 4, X, X, X, 2, 2, 2, 2, 2, X}},
    {{X, X, X, X, 2, X, X, X, 3, 3, X, 3, 3, 3, 3}},
    {{X, X, X, 5, X, X, X, 2, X, 4, 4, 4, 4, 4, X}},
    {{X, X, X, X, 6, X, X, X, 5, 5, X, 5, 5, 5, X}},
    {{X, X, X, X, X, X, 4, 2, X, 6, 6, 6, 6, 6, X}},
}};

TEST(CallOrderStateMachine, EveryEventInEveryStateFollowsTheTransitionTable) {
  for (size_t state = 0; state < kPaths.size(); ++state) {
    for (size_t e = 0; e < kEvents.size(); ++e) {
      CallOrderStateMachine machine;
      for (int32_t step : kPaths[state]) ASSERT_EQ(machine.Check(step, 1), TROV_OK);
      ASSERT_EQ(machine.State(), static_cast<int32_t>(state));
      const int32_t expected = kExpected[state][e];
      SCOPED_TRACE(testing::Message() << "state " << state << " event " << kEvents[e]);
      EXPECT_EQ(machine.Check(kEvents[e], 0), expected == X ? TROV_ERR_SEQUENCE : TROV_OK);
      EXPECT_EQ(machine.State(), static_cast<int32_t>(state)) << "a check alone moves nothing";
      machine.Check(kEvents[e], 1);
      EXPECT_EQ(machine.State(), expected == X ? static_cast<int32_t>(state) : expected);
    }
  }
}

TEST(CallOrderStateMachine, UnknownEventsAreRefused) {
  CallOrderStateMachine machine;
  machine.Check(kEventCreate, 1);
  for (int32_t event : {1, 3, 7, 17, 19, 21, -1}) EXPECT_EQ(machine.Check(event, 1), TROV_ERR_SEQUENCE) << event;
  EXPECT_EQ(machine.State(), 1);
}

} // namespace
} // namespace pipeline
