#pragma once
// What every engine module receives: the record of module contexts, the job's system functions
// and the job's common settings; and the one dispatcher form all modules share.
#include <cstdint>

#include "WeaveEngine.h"

namespace weave {

enum ModuleNumber : uint32_t {
  kModuleCommandWriter = 3,
  kModuleJobApi = 4,
  kModuleLineBuffer = 5,
  kModulePassOutput = 6,
  kModuleLogic = 7,
  kModuleResource = 8,
  kModuleMasks = 9,
  kModuleCodec = 10,
  kModuleCount = 11,
};

// Calls with this bit index a module's internal table; without it the 7 public slots.
inline constexpr uint32_t kInternalCall = 0x10000000;

enum PublicSlot : uint32_t {
  kSlotCreate = 0,
  kSlotStartJob = 1,
  kSlotStartPage = 2,
  kSlotEndPage = 3,
  kSlotEndJob = 4,
  kSlotDestroy = 5,
  kSlotTerminate = 6,
  kPublicSlotCount = 7,
};

struct SystemRecord {
  CommonFunctions memory;
  CallbackFunctions callbacks;
};

// Each module creates and clears its own slot.
struct ModuleSlots {
  void* resource;      // 8
  void* masks;         // 9
  void* logic;         // 7
  void* lineBuffer;    // 5
  void* passOutput;    // 6
  void* commandWriter; // 3
  void* codec;         // 10
};

struct CommonRecord {
  uint32_t version;
  uint32_t unit_no;
  uint32_t paper_source;
  uint8_t commandSet;
  uint8_t firstFeedMode;
  uint8_t feedMode;
  uint8_t feedModeAfterFirstSet;
  uint8_t maskLimitFlag;
  uint8_t blankDataOut;
  uint8_t jobMode4Flag;
  uint8_t headNumberBase;
  uint8_t noPageRecordsFlag;
};

// Command set 3 (job mode 8, the second job of a two-job creation) sends no printer bytes.
inline constexpr uint8_t kCommandSetSilent = 3;

struct EngineRecord {
  ModuleSlots* slots;
  SystemRecord* system;
  CommonRecord* common;
};

// The page geometry modules 5, 6 and 7 receive (15 x i32).
struct PageGeometry {
  int32_t jobLength;
  int32_t pageLines;
  int32_t topLines;
  int32_t bottomLines;
  int32_t lastLine;
  int32_t firstLineA;
  int32_t lastLineA;
  int32_t firstLineB;
  int32_t lastLineB;
  int32_t lineBytes;
  int32_t leftOffset;
  int32_t horizontalOffset;
  int32_t verticalOffset;
  int32_t horizontalOffsetNegated;
  int32_t headEndLine;
};
static_assert(sizeof(PageGeometry) == 15 * sizeof(int32_t));

using ModuleEntry = uint32_t (*)(uint32_t call, EngineRecord* engine, void* in, void* out);

// The modules a job calls. A recorder, when set, sees every module call the job API makes before
// the module gets it.
struct ModuleSet {
  ModuleEntry entry[kModuleCount];
  void (*recorder)(void* context, uint32_t module, uint32_t call);
  void* recorderContext;
};

// The set with the engine's modules: the weave resource and codec, and the later modules as
// stubs that answer 0.
const ModuleSet& DefaultModuleSet();

} // namespace weave
