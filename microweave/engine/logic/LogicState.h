#pragma once
// The weave logic's one state record, shared by its three source parts (sequencer, row table,
// pass planner), and the records that hang from it. Everything is allocated at StartJob.
#include <cstdint>

#include "EngineRecord.h"
#include "WeaveItems.h"

namespace weave {

inline constexpr int32_t kNoPosition = -2147483647;  // also the open line-limit marker
inline constexpr int32_t kSkipLimit = -2147483646;
inline constexpr int32_t kNoEnd = 2147483647;

// ---- planner layout of one slot (one element per pattern pass) ------------------------------

struct StepInfo {
  const SlotGroup* group;
  uint8_t enabled;
  int32_t firstRel;
  int32_t endRel;
  int32_t firstLine;
  uint16_t runIndex;
};

struct PatternEntry {
  uint8_t enabled;
  uint8_t reachesBottom;
  uint16_t stepChoice;
  StepInfo* steps;  // one per slot-list-0 group
  int32_t baseLine;
  int32_t firstLine;
  int32_t endLine;
  int32_t startPhase;
  int32_t firstRel;
  int32_t lastRel;
  int32_t passCount;
  int32_t prevEntry;
  int32_t nextEntry;
  uint8_t repeatFlag;
  int32_t repeatCount;
  const PassRuleRecord* repeatRecord;
  int32_t prevRunning;
  int32_t nextRunning;
};

struct RangeInfo {
  uint8_t enabled;
  int32_t firstRel;
  int32_t endRel;
  int32_t firstLine;
  uint16_t rangePhase;
};

struct ValueCount {
  int32_t count;
  int32_t span;
};

struct PhaseTable {
  uint8_t enabled;
  uint16_t group;
  RangeInfo* ranges;  // one per slot-list-1 group
  int32_t firstLine;
  int32_t lastPassLine;
  int32_t firstRel;
  int32_t lastRel;
  int32_t passCount;
  uint8_t valuesReady;
  ValueCount* valueCounts;  // pass span
  int32_t* phaseValueCount; // cycle length
  int32_t* phaseValues;     // cycle length x pass value
};

struct MemberInfo {
  const Slot* slot;
  uint8_t enabled;
  int32_t firstRel;
  int32_t lastRel;
  int32_t baseLine;
  uint16_t runIndex;
  uint16_t rangePhase;
  uint16_t layerPhase;
  uint16_t channelPhase;
};

struct GroupMembers {
  uint16_t count;
  MemberInfo* members;
};

struct LinePair {
  int32_t low;
  int32_t high;
};

struct MemberTable {
  uint8_t enabled;
  uint16_t group;
  uint16_t* channelCount; // per cycle phase
  int16_t* channels;      // cycle length x pass value
  GroupMembers* groups;   // one per slot-list-2 group
  int32_t list2First;
  int32_t list2Last;
  LinePair* limits;       // pass span
};

// ---- row table ------------------------------------------------------------------------------

struct RangeList {
  uint16_t count;
  IntPair* pairs;
};

// What the switching knows of an instance's entry before it prints: its layout in the
// registration's mode and the lowest and highest lines its first cycle prints.
struct SwitchSummary {
  uint8_t enabled;
  int32_t baseLine;
  int32_t modeZeroFirstLine;
  int32_t startPhase;
  int32_t passCount;
  int32_t firstRel;
  int32_t lastRel;
  int32_t firstLine;
  int32_t endLine;
  int32_t prevRunning;
  int32_t nextRunning;
  int32_t lowLine0, highLine0; // list-0 view
  int32_t lowLine1, highLine1; // list-1 view
};

struct PatternSlot {
  uint8_t used;
  uint8_t laidOut;  // 0 not, 1 laid out, 2 in progress
  int32_t slotNo;
  uint16_t pattern;
  uint16_t repeat;
  uint16_t variant;
  int32_t anchorLine;
  uint8_t closeKind;
  uint8_t mode;
  int32_t startPass;
  const WeavePattern* patternPtr;
  PageGeometry geometry;
  int32_t firstLine;
  int32_t endLine;
  int32_t offsetLine;
  int16_t value;
  uint16_t rangeCount;
  RangeList* ranges;  // per table-6 entry; shifted copies when shifts are given
  // Set by the planner's layout.
  uint16_t passCount;
  int32_t firstEntry;
  int32_t instanceFirstLine;
  int32_t firstRel;
  int32_t lastRel;
  PatternEntry* entries;
  PhaseTable* phases;
  MemberTable* members;
  SwitchSummary* summaries; // one per entry, only with the switching on
};

struct SlotOrderEntry {
  uint32_t slot;
  uint16_t pattern;
  uint16_t repeat;
  uint16_t variant;
};

enum RowKind : uint8_t { kPrimaryRow = 1, kFollowerRow = 2 };

struct ChannelRow {
  uint8_t rowKind;
  uint16_t primary;
  uint16_t followerNo;
  uint16_t followerCount;
  uint16_t* followers;
  int32_t startLine;
  int32_t passSpan;
  // Read as three consecutive i32 through the row references (information 16).
  int32_t pitch;
  int32_t rawPosition;
  int32_t position;
  int32_t topOffset;
  int32_t usedOffset;
  int32_t nozzles;
  uint32_t slotCount;
  PatternSlot* slots;
  uint32_t activeCount;
  SlotOrderEntry* order;
  int32_t nozzleShift;
  const ChannelEntry* entry;  // its row_list: the line buffer channels the row prints
};

// ---- planner pass record --------------------------------------------------------------------

// One row's part of a layer item: the chosen layer element's key and value and its mask value.
struct LayerItemValue {
  uint16_t key;
  int32_t value;
  uint32_t maskValue;
};

enum PlanKind : uint8_t { kPlanNothing = 0, kPlanLeftOut = 1, kPlanPlanned = 2, kPlanNoEntry = 3 };

struct RowPassRecord {
  uint8_t plan;
  uint8_t pitch;
  int32_t nozzles;
  int32_t line0;
  int32_t firstNozzle;
  int32_t lastNozzle;
  int32_t doneFirst;
  int32_t doneLast;
  int32_t prevReach;
  int32_t reach;
  int32_t reachPass;
  int32_t reachSubPass;
  uint16_t channelCount;
  int16_t* channels;       // pass value
  int32_t* channelValues;  // pass value
  int16_t* nozzleChannel;  // per nozzle, or one entry when the pattern set value is below 2
  int16_t* nozzleValue;
  uint8_t* nozzleKind;     // per nozzle: 1 prints, 2 prints with layer data, 0 and 3 print nothing
  uint8_t* nozzleLayer;    // per nozzle: layer item index (kind 2)
  uint16_t* nozzleOffsetLow;  // per nozzle: its place in its range, low and high 16 bits
  uint16_t* nozzleOffsetHigh;
  uint8_t layerCount;
  LayerItemValue** layerItems; // layer slot count items of (1 + followers) values, primary row first
  int32_t slot;
  int32_t subPattern;
  int32_t cyclePhase;
  int32_t subPatternId;
};

// Information 6.
struct RowPassInfo {
  uint16_t patternSetValue;
  uint16_t followerNo;
  const RowPassRecord* record;
  int32_t firstUsableLine;
  int32_t lastLine;
};

// ---- weave switching -----------------------------------------------------------------------

// One switch list: the rules (list 0) or a case list (lists 1, 2) of item 5, each entry with its
// look-ahead requirements and its conditions, and the periodic maps the list's conditions name.
struct SwitchList {
  uint16_t entryCount;
  const void** entries;  // OptionRule or OptionCase
  const ConditionList** conditions;
  const ConditionRecordList** records;
  PeriodicMapList maps;
};

// ---- the state ------------------------------------------------------------------------------

struct WeaveLogicState {
  uint8_t state;
  int32_t passNo;
  int32_t subPass;
  int32_t bufferLines;
  int32_t lineValue;
  int32_t ringFirst;
  int32_t ringLast;
  int32_t lastStored;
  int32_t lastReleased;
  uint8_t ringFull;
  PageGeometry geometry;
  const PageGeometry* liveGeometry;
  // Row table.
  uint8_t slotsRegistered;
  uint8_t planState;
  uint16_t rowCount;
  ChannelRow* rows;
  const int32_t** rowRefs;
  int32_t positionLow, positionHigh, baseLow, baseHigh;
  uint16_t rowOfLow, rowOfHigh;
  int32_t topLow, topHigh, usedLow, usedHigh;
  int32_t shiftSpan;
  uint8_t shiftsGiven;
  const WeavePatternTable* patterns;
  const PatternGroupTable* groups;
  const ChannelTable* channels;
  int32_t largestRun;
  int32_t maxNozzles;
  uint16_t maxFollowers;
  int16_t passValue;
  int16_t patternSetValue;
  uint8_t layerSlotCount;
  uint8_t multiPartLayers;
  // Planner.
  int32_t headPosition;
  int32_t completeLine;
  int32_t neededLine;
  RowPassRecord* passRecords;
  uint8_t passFlag;
  uint8_t skipFlag;
  int32_t startPosition;
  int32_t firstPass;
  int32_t lastPass;
  RowPassRecord spare;
  uint8_t passPlanned;
  uint8_t candidateSet;
  int32_t headCandidate;
  int32_t completeCandidate;
  int32_t neededCandidate;
  uint8_t passKind;
  uint8_t maskCached;
  int32_t mapKey1, mapKey2;
  const MaskPatternData* maskData;
  // Sequencer.
  const WeaveOptionRecord* options;
  uint8_t watch[9];
  int32_t rewindFirst;
  int32_t rewindLast;
  uint8_t switching;
  // Switching (all arrays allocated at StartJob, only when item 5 holds a switch list).
  SwitchList switchLists[3];
  uint8_t phase;
  uint16_t cursor;
  uint16_t hits;
  uint16_t channelCapacity;
  uint16_t* channelScratch;
  uint8_t gapFound;
  int32_t* gapLines;      // per row
  uint8_t endLinesValid;
  int32_t* endLines;      // per row
  int32_t minEndLine;
  uint8_t endsWithSwitch;
  uint8_t followMode;
  int32_t followOffset;
  uint32_t* selectedSlots; // per row
  uint8_t followClose;
  int32_t nextSwitchPass;
  uint8_t anchorGiven;
  int32_t anchorValue;
  uint8_t closePending;
  int32_t closeValue;
  EngineRecord* engine;
};

inline WeaveLogicState* LogicOf(EngineRecord* engine) { return static_cast<WeaveLogicState*>(engine->slots->logic); }

} // namespace weave
