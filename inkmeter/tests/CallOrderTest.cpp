// The call-order states as the exports enforce them.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "InkTestSupport.h"
#include "Sorvel.h"
#include "SorvelState.h"

namespace {

using sorvel::StateKind;

enum Call { StartJob, EndJob, StartPage, EndPage, SetValue, GetValue, AddDotCount, StartRepeat, EndRepeat };

// The arguments are meant to pass each call's own checks, so that a non-zero result can be put
// down to the state. GetValue passes no buffer and merely asks for the count.
SvResult Invoke(SvHandle h, Call call) {
  static const uint64_t counts[3] = {1, 2, 3};
  static const int32_t unit = 1;
  int32_t num = 0;
  switch (call) {
    case StartJob: return SvStartJob(h);
    case EndJob: return SvEndJob(h);
    case StartPage: return SvStartPage(h);
    case EndPage: return SvEndPage(h);
    case SetValue: return SvSetValue(h, SVIDS32_SV_PRINT_UNIT, &unit, 1);
    case GetValue: return SvGetValue(h, SVIDS32_SV_PRINT_UNIT, nullptr, &num);
    case AddDotCount: return SvAddDotCount(h, 1, counts);
    case StartRepeat: return SvStartRepeatMode(h);
    case EndRepeat: return SvEndRepeatMode(h);
  }
  return SV_ERR_OTHER;
}

// The calls that bring a new instance into each state.
std::vector<Call> PathTo(StateKind state) {
  // Every step must itself be an allowed transition. RepPage is reached through RepMode, because a
  // repeat cannot start once a page is open.
  switch (state) {
    case StateKind::Init: return {};
    case StateKind::Job: return {StartJob};
    case StateKind::Page: return {StartJob, StartPage};
    case StateKind::RepMode: return {StartJob, StartRepeat};
    case StateKind::RepPage: return {StartJob, StartRepeat, StartPage};
  }
  return {};
}

StateKind StateOf(SvHandle h) {
  // Each state has a single object in the process, so comparing addresses identifies the state.
  const sorvel::SorvelState* state = &static_cast<sorvel::Sorvel*>(h)->State();
  for (StateKind kind : {StateKind::Init, StateKind::Job, StateKind::Page, StateKind::RepMode, StateKind::RepPage})
    if (state == &sorvel::StateObject(kind)) return kind;
  // Records the failure without leaving the function; gtest's ASSERT macros cannot be used where a
  // value is returned.
  ADD_FAILURE() << "unknown state object";
  return StateKind::Init;
}

// One expected answer: the call made in state from gives result and leaves the instance in to.
struct Transition {
  StateKind from;
  Call call;
  SvResult result;
  StateKind to;
};

TEST(CallOrder, EveryStateAnswersEveryCallAsTheTableSays) {
  using S = StateKind;
  // Written out by hand rather than taken from the production table, so a wrong cell there shows
  // up as a difference. Result 0 is an allowed call and 4 a refused one; in every refused row the
  // last state equals the first.
  const std::vector<Transition> table = {
      {S::Init, StartJob, 0, S::Job},       {S::Init, EndJob, 4, S::Init},        {S::Init, StartPage, 4, S::Init},
      {S::Init, EndPage, 4, S::Init},       {S::Init, SetValue, 0, S::Init},      {S::Init, GetValue, 0, S::Init},
      {S::Init, AddDotCount, 4, S::Init},   {S::Init, StartRepeat, 4, S::Init},   {S::Init, EndRepeat, 4, S::Init},

      {S::Job, StartJob, 4, S::Job},        {S::Job, EndJob, 0, S::Init},         {S::Job, StartPage, 0, S::Page},
      {S::Job, EndPage, 4, S::Job},         {S::Job, SetValue, 0, S::Job},        {S::Job, GetValue, 0, S::Job},
      {S::Job, AddDotCount, 4, S::Job},     {S::Job, StartRepeat, 0, S::RepMode}, {S::Job, EndRepeat, 4, S::Job},

      {S::Page, StartJob, 4, S::Page},      {S::Page, EndJob, 4, S::Page},        {S::Page, StartPage, 4, S::Page},
      {S::Page, EndPage, 0, S::Job},        {S::Page, SetValue, 0, S::Page},      {S::Page, GetValue, 0, S::Page},
      {S::Page, AddDotCount, 0, S::Page},   {S::Page, StartRepeat, 4, S::Page},   {S::Page, EndRepeat, 4, S::Page},

      {S::RepMode, StartJob, 4, S::RepMode},     {S::RepMode, EndJob, 4, S::RepMode},
      {S::RepMode, StartPage, 0, S::RepPage},    {S::RepMode, EndPage, 4, S::RepMode},
      {S::RepMode, SetValue, 0, S::RepMode},     {S::RepMode, GetValue, 0, S::RepMode},
      {S::RepMode, AddDotCount, 4, S::RepMode},  {S::RepMode, StartRepeat, 4, S::RepMode},
      {S::RepMode, EndRepeat, 0, S::Job},

      {S::RepPage, StartJob, 4, S::RepPage},     {S::RepPage, EndJob, 4, S::RepPage},
      {S::RepPage, StartPage, 4, S::RepPage},    {S::RepPage, EndPage, 0, S::RepMode},
      {S::RepPage, SetValue, 0, S::RepPage},     {S::RepPage, GetValue, 0, S::RepPage},
      {S::RepPage, AddDotCount, 0, S::RepPage},  {S::RepPage, StartRepeat, 4, S::RepPage},
      {S::RepPage, EndRepeat, 4, S::RepPage},
  };
  // Five states by nine calls; a row dropped by mistake fails here.
  ASSERT_EQ(table.size(), 45u);
  for (const Transition& t : table) {
    // A new instance for each row keeps one call's effect out of the next.
    inktest::Instance instance(inktest::SingleInkResource());
    ASSERT_EQ(instance.SetInts(SVIDS32_SV_INK_ORDER, {10}), SV_OK);
    for (Call step : PathTo(t.from)) ASSERT_EQ(Invoke(instance.Handle(), step), SV_OK);
    // Confirms that the path arrived, so a broken path is not mistaken for a wrong answer to the
    // call under test.
    ASSERT_EQ(StateOf(instance.Handle()), t.from);
    EXPECT_EQ(Invoke(instance.Handle(), t.call), t.result) << "state " << int(t.from) << ", call " << t.call;
    // Checked for refused calls as well, which must leave the state as it was.
    EXPECT_EQ(StateOf(instance.Handle()), t.to) << "state " << int(t.from) << ", call " << t.call;
  }
}

// Instances share the state objects, so this checks that the current state belongs to each
// instance and not to those objects.
TEST(CallOrder, InstancesMoveIndependentlyAndJobsRepeat) {
  inktest::Instance a(inktest::SingleInkResource());
  inktest::Instance b(inktest::SingleInkResource());
  ASSERT_EQ(a.SetInts(SVIDS32_SV_INK_ORDER, {10}), SV_OK);
  EXPECT_EQ(SvStartJob(a.Handle()), SV_OK);
  EXPECT_EQ(SvStartPage(a.Handle()), SV_OK);
  // Instance a is in Page by now, while b has not moved and still refuses to start a page.
  EXPECT_EQ(StateOf(b.Handle()), StateKind::Init);
  EXPECT_EQ(SvStartPage(b.Handle()), SV_ERR_SEQUENCE);
  EXPECT_EQ(SvEndPage(a.Handle()), SV_OK);
  EXPECT_EQ(SvEndJob(a.Handle()), SV_OK);
  // EndJob returned the instance to Init, the one state that accepts StartJob, so a second job can
  // begin on the same handle.
  EXPECT_EQ(SvStartJob(a.Handle()), SV_OK);
  EXPECT_EQ(StateOf(a.Handle()), StateKind::Job);
}

} // namespace
