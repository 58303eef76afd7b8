/*
 * Decides whether a call is allowed by looking it up in one table, with a row per state and a
 * column per call. Each state object forwards its virtual methods to Run, which picks the cell
 * from its own row. Apply turns that cell into a result and, for GoTo, points the instance at the
 * next state's object. The state objects hold no data, so a transition changes nothing but that
 * pointer.
 */
#include "SorvelState.h"

#include <array>

#include "Sorvel.h"
#include "inkmeter/SvResults.h"

namespace sorvel {

namespace {

// The values are column indexes into kTransitions, so a new call needs its enumerator and its
// column at the same position; kOpCount must stay last because it is the row width.
enum Op { kStartJob, kEndJob, kStartPage, kEndPage, kSetValue, kGetValue, kAddDotCount, kStartRepeatMode,
          kEndRepeatMode, kOpCount };

// What one state does with one call: refuse it, accept it, or accept it and move on.
struct Cell {
  enum Kind { Refuse, Accept, GoTo } kind;
  StateKind target = StateKind::Init;
};
constexpr Cell R{Cell::Refuse};
constexpr Cell A{Cell::Accept};
constexpr Cell To(StateKind target) { return {Cell::GoTo, target}; }

using Row = std::array<Cell, kOpCount>;
// Columns in the order of Op.
constexpr std::array<Row, 5> kTransitions = {{
    /* Init    */ {To(StateKind::Job), R, R, R, A, A, R, R, R},
    /* Job     */ {R, To(StateKind::Init), To(StateKind::Page), R, A, A, R, To(StateKind::RepMode), R},
    /* Page    */ {R, R, R, To(StateKind::Job), A, A, A, R, R},
    /* RepMode */ {R, R, To(StateKind::RepPage), R, A, A, R, R, To(StateKind::Job)},
    /* RepPage */ {R, R, R, To(StateKind::RepMode), A, A, A, R, R},
}};

uint32_t Apply(Sorvel& instance, const Cell& cell) {
  switch (cell.kind) {
    case Cell::Refuse: return SV_ERR_SEQUENCE;
    case Cell::Accept: return SV_OK;
    case Cell::GoTo: instance.SetState(StateObject(cell.target)); return SV_OK;
  }
  return SV_ERR_SEQUENCE;
}

} // namespace

template <StateKind kKind>
class SorvelStateOf final : public SorvelState {
public:
  uint32_t StartJob(Sorvel& instance) override { return Run(instance, kStartJob); }
  uint32_t EndJob(Sorvel& instance) override { return Run(instance, kEndJob); }
  uint32_t StartPage(Sorvel& instance) override { return Run(instance, kStartPage); }
  uint32_t EndPage(Sorvel& instance) override { return Run(instance, kEndPage); }
  uint32_t SetValue(Sorvel& instance) override { return Run(instance, kSetValue); }
  uint32_t GetValue(Sorvel& instance) override { return Run(instance, kGetValue); }
  uint32_t AddDotCount(Sorvel& instance) override { return Run(instance, kAddDotCount); }
  uint32_t StartRepeatMode(Sorvel& instance) override { return Run(instance, kStartRepeatMode); }
  uint32_t EndRepeatMode(Sorvel& instance) override { return Run(instance, kEndRepeatMode); }

  static SorvelState& Object() {
    // Made on first use; the language guards the first construction against racing threads.
    static SorvelStateOf object;
    return object;
  }

private:
  // kKind is the row index, so StateKind and the rows must keep the same order: Job (1) with
  // kStartPage (2) reads To(Page).
  static uint32_t Run(Sorvel& instance, Op op) { return Apply(instance, kTransitions[static_cast<size_t>(kKind)][op]); }
};

SorvelState& StateObject(StateKind kind) {
  switch (kind) {
    case StateKind::Init: return SorvelState_Init::Object();
    case StateKind::Job: return SorvelState_Job::Object();
    case StateKind::Page: return SorvelState_Page::Object();
    case StateKind::RepMode: return SorvelState_RepMode::Object();
    case StateKind::RepPage: return SorvelState_RepPage::Object();
  }
  // Reached only by a value outside the enum.
  return SorvelState_Init::Object();
}

} // namespace sorvel
