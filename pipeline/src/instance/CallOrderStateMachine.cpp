/*
 * Decides whether an exported call fits the phase an instance is in, by looking it up in a
 * constant table of seven states against event columns. ColumnOf turns the event number into a
 * column, and Check reads the cell at the current state, which refuses the event, accepts it in
 * place, or names a next state. The only shared state is the current row, and a committing Check
 * alone changes it.
 */
#include "CallOrderStateMachine.h"

#include <array>
#include <cstddef>

namespace pipeline {

namespace {

// Columns of the transition table.
enum Column { kStartJob, kEndJob, kStartPage, kEndPage, kStartRepeat, kDoRepeat, kEndRepeat, kBand, kGet, kSet,
              kEnumerate, kIdf, kCreate, kColumnCount };

// What one state does with one event: refuse it, accept it, or accept it and move on.
struct Cell {
  enum Kind { Refuse, Stay, GoTo } kind;
  int32_t target = 0;
};
constexpr Cell R{Cell::Refuse};
constexpr Cell S{Cell::Stay};
constexpr Cell To(int32_t target) { return {Cell::GoTo, target}; }

using Row = std::array<Cell, kColumnCount>;
// The rows form two loops. A plain page goes 2, 3, 2; repeat mode goes 2, 4, 5, 6 and then back to
// 4 (do repeat) or 2 (end repeat). A job can end only in state 2, so an open page or repeat has to
// be closed first.
constexpr std::array<Row, 7> kTransitions = {{
    //       start job end job start page end page start rep do rep end rep band get set enum idf create
    /* 0 */ {R,        R,      R,         R,       R,        R,     R,      R,   R,  R,  R,   R,  To(1)},
    /* 1 */ {To(2),    R,      R,         R,       R,        R,     R,      R,   S,  S,  S,   R,  R},
    /* 2 */ {R,        To(1),  To(3),     R,       To(4),    R,     R,      R,   S,  S,  S,   R,  R},
    /* 3 */ {R,        R,      R,         To(2),   R,        R,     R,      S,   S,  R,  S,   S,  R},
    /* 4 */ {R,        R,      To(5),     R,       R,        R,     To(2),  R,   S,  S,  S,   R,  R},
    /* 5 */ {R,        R,      R,         To(6),   R,        R,     R,      S,   S,  R,  S,   R,  R},
    /* 6 */ {R,        R,      R,         R,       R,        To(4), To(2),  R,   S,  S,  S,   R,  R},
}};

int32_t ColumnOf(int32_t event) {
  switch (event) {
    case kEventCreate: return kCreate;
    case kEventStartJob: return kStartJob;
    case kEventEndJob: return kEndJob;
    case kEventStartPage: return kStartPage;
    case kEventEndPage: return kEndPage;
    case kEventStartRepeat: return kStartRepeat;
    case kEventDoRepeat: return kDoRepeat;
    case kEventEndRepeat: return kEndRepeat;
    case kEventBand: return kBand;
    case kEventGet: return kGet;
    case kEventSet: return kSet;
    case kEventEnumPmIndex:
    case kEventEnumPmInfoId:
    case kEventPmInfoValue: return kEnumerate;
    case kEventIdfData: return kIdf;
    default: return -1;
  }
}

} // namespace

TrovResult CallOrderStateMachine::Check(int32_t event, int32_t commit) {
  const int32_t column = ColumnOf(event);
  // An event number without a column, such as 1 or 3, gets the same error as a call out of order.
  if (column < 0 || state_ < 0 || state_ >= static_cast<int32_t>(kTransitions.size())) return TROV_ERR_SEQUENCE;
  const Cell& cell = kTransitions[static_cast<size_t>(state_)][static_cast<size_t>(column)];
  if (cell.kind == Cell::Refuse) return TROV_ERR_SEQUENCE;
  // Only the exact value 1 commits; any other value just asks.
  if (commit == 1 && cell.kind == Cell::GoTo) state_ = cell.target;
  return TROV_OK;
}

} // namespace pipeline
