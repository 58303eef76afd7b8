#pragma once
// The handle behind passweave64's exports: one engine job, the page settings of the last
// initialisation, the weave resource file and the trace state. A handle is driven by one thread
// at a time; what several handles share (the error log and the log's last error) goes through
// the module's one lock.
#include <cstdint>
#include <memory>

#include "MwifCodes.h"
#include "MwifInterface.h"
#include "MwifTrace.h"
#include "WeaveEngine.h"
#include "WeaveResourceFile.h"

namespace mwif {

struct WeaveJobContext {
  weave::WeaveJob* job = nullptr;
  bool jobStarted = false;
  int32_t instanceMode = 0; // 1: one engine for the page; else one per head
  int32_t resourceKey = 0;
  std::unique_ptr<WeaveResourceFile> resourceFile;
  uint32_t resolutionX = 0, resolutionY = 0;
  uint32_t unitNo = 0, paperSource = 0;
  uint64_t lineBytes = 0;
  int32_t pageLength = 0;
  uint32_t leftOffset = 0;
  uint16_t inkCount = 0;
  int32_t repeatMode = 0;
  int32_t headTilt = 0;
  int32_t layerCount = 0;
  uint8_t pageInkCodes[kMaxInks] = {};
  uint8_t headNumbers[kMaxInks] = {};
  weave::CommonFunctions memory{};
  weave::CallbackFunctions callbacks{};
  RasterOutFunc rasterOut = nullptr;
  void* rasterOutParam = nullptr;
  // The caller's message buffer of the last initialisation.
  char* errText = nullptr;
  int32_t errTextSize = 0;
  TraceState trace;

  bool SingleEngine() const { return instanceMode == 1; }
};

// A new context with its memory table and callbacks, or null.
WeaveJobContext* NewContext();
void FreeContext(WeaveJobContext* context);

// The engine error rule: 0 stays 0; any other code goes to the error log (and the caller's
// message buffer) and comes back as code | 0x7F200000.
uint32_t EngineResult(WeaveJobContext& context, uint32_t engineCode);

// Engine job calls, each traced; the answers are the engine's own codes.
uint32_t EngineCreateJob(WeaveJobContext& context, const weave::CreateJobParam& param);
uint32_t EngineStartJob(WeaveJobContext& context, const weave::StartJobParam& param, weave::OptionRecord& option);
uint32_t EngineGetPrintMode(WeaveJobContext& context, weave::PrintModeAnswer& answer);
uint32_t StartEnginePage(WeaveJobContext& context);
uint32_t EndEnginePage(WeaveJobContext& context);
uint32_t DrawLines(WeaveJobContext& context, int32_t position, int32_t count, uint8_t** lines, int32_t inkStride);
// Ends and destroys the job, answers ignored, and forgets it.
void EndAndDestroyJob(WeaveJobContext& context);

// The body of MWIF_Initialize after the context exists.
uint32_t SetUpJob(WeaveJobContext& context, MWIF_INIT_PARAM& init);

} // namespace mwif
