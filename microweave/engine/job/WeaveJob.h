#pragma once
// The job record behind the engine's handle: one or two weave instances, each with its module
// contexts, page geometry, common record and the values and tables the job API keeps.
#include <cstdint>

#include "EngineRecord.h"
#include "ItemArena.h"
#include "ModuleRecords.h"
#include "WeaveResource.h"

namespace weave {

enum InstanceState : uint8_t {
  kStateCreated = 0,
  kStateJobMade = 1,
  kStateJobStarted = 2,
  kStatePageOpen = 3,
  kStateFailed = 4,
};

// Job modes; each is also the instance's bit in the call masks.
enum JobMode : uint32_t { kJobMode1 = 1, kJobMode4 = 4, kJobMode8 = 8 };

// Which columns of the head print, per channel (built at StartJob from items 13, 35, 26, 4).
struct NozzleUseRecord {
  uint16_t channelCount;
  uint16_t columnCount;
  uint16_t selectedCount;
  const int32_t* channelCodes;
  uint16_t** channelColumns;
  uint16_t* selectedColumns;
  int32_t* corrections; // one per item-4 channel
};

// Values taken from exparams and tables made from the resource; each table lives in its own
// arena so that it is released in one step.
struct JobValues {
  int32_t headTilt;
  const uint8_t* bitLength; // the caller's pointer, valid during StartJob only
  const uint8_t* form;
  int32_t noOutputMask;
  HeadNumberValue* headNumbers;
  ItemArena headNumberArena;
  CommandInkTable* commandInks;
  ItemArena commandInkArena;
  NozzleUseRecord* nozzleUse;
  ItemArena nozzleUseArena;
  HeadPositionDescriptor* headPositions;
  ItemArena headPositionArena;
};

struct WeaveInstance {
  uint8_t state;
  uint32_t jobMode;
  uint8_t pageHasData;
  int32_t lastLineReceived;
  uint8_t markMode;
  uint8_t markSent;
  ModuleSlots slots;
  PageGeometry geometry;
  CommonRecord common;
  EngineRecord engine;
  JobValues values;
  WeaveJob* job;
};

struct WeaveJob {
  uint8_t failed;
  uint8_t instanceCount;
  WeaveInstance* instances;
  SystemRecord system;
  const ModuleSet* modules;
};

// The instance's resource item of `kind`, or null.
template <typename T>
const T* InstanceItem(WeaveInstance& instance, int32_t kind) {
  return FindItemAs<T>(&instance.engine, kind);
}

// Calls module `module` of the instance's job, telling the recorder first.
uint32_t CallModule(WeaveInstance& instance, uint32_t module, uint32_t call, void* in = nullptr, void* out = nullptr);

} // namespace weave
