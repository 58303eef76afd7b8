#pragma once
// Engine module 6: the pass output. Its controller (source part 0) turns every ready pass into
// feeds, raster blocks and carriage returns; the selection (part 1) decides per nozzle row which
// nozzles print which lines; the emission (part 2) builds each row's raster block. The three
// parts share one state record per job.
#include <cstdint>

#include "EngineRecord.h"
#include "LineBuffer.h"
#include "ModuleRecords.h"
#include "PassRaster.h"
#include "WeaveItems.h"
#include "WeaveMasks.h"

namespace weave {

struct RepositionNotice {
  uint8_t kind; // 0 nothing, 1 restart, 2 continue
  int32_t position[3];
  int32_t pass;
  int32_t subPass;
};

enum PassOutputInternal : uint32_t {
  kPassReposition = 2,
};

struct SegmentLines {
  int32_t line0;
  int32_t firstLine;
  int32_t lastLine;
};

struct SelectionRow {
  const NozzleRowType* rowType;
  const NozzleRow* row;
  int32_t inkCode;
  int32_t rowParam;
  SegmentLines* segments;
};

// The emission's page layout (per job, page values at StartPage).
struct EmissionLayout {
  int16_t patternCapacity;
  int32_t lineBytes;
  int32_t rasterWidth;
  int32_t columns;
  int32_t pageColumns;
  int32_t workUnit;       // E = B x B x X
  int32_t lineCapacity;
  int32_t x;              // base dots per printed dot
  int32_t phases;         // N
  int32_t bits;           // B
  uint16_t** gatherTables; // N x X tables of 256 entries
  uint16_t* gatherStore;
  int32_t alignedMargin;
  int32_t marginBytes;
  int32_t leftoverDots;
  int32_t ratioNumerator;
  int32_t ratioDenominator;
  uint16_t* maskChain;    // pattern capacity entries
};

struct EmissionExtent {
  int32_t skip;
  int32_t startColumn;
  int32_t take;
  int32_t bytesPerLine;
  uint32_t blankPackedSize;
  uint8_t* blankPackedLine; // twice the line capacity
  uint8_t* zeroLine;        // line capacity
  uint8_t* workUnit;        // E bytes
  int32_t leadingBlank;
  int32_t trailingBlank;
  int32_t firstDot;
  int32_t prepend;
};

struct PassOutputState {
  // Controller.
  EngineRecord* engine;
  const PageGeometry* geometry;
  const PrintModeRecord* printMode;
  const MaskBufferList* patternSet;
  uint8_t patternSetPresent;
  uint8_t firstSetDone;
  uint8_t feedSent;
  uint8_t pageEnded;
  int32_t firstSetPass;
  int32_t firstSetSubPass;
  int32_t position[3];
  // Selection.
  uint16_t rowCount;
  uint16_t channelEntryCount;
  uint16_t selectedCount;
  uint16_t* selected;        // item-10 indexes of the page's inks
  uint16_t layerCount;
  int32_t largestNozzles;
  const HeadNumberValue* headNumbers;
  uint8_t* pageFlags;        // per row
  SelectionRow* rowTable;
  const NozzleRowTable* nozzleRows;
  const NozzleRowTypeTable* rowTypes;
  const CodeList* rowCodes;
  const CodeList* rowParams;
  const CodeList* channelCodes;
  const CodeList* mappedCodes;
  uint8_t* neighbours;       // per row: bit 1 its head position in use, bit 0 the one before, bit 2 after
  WorkOperation* operations; // per nozzle, with work buffers on
  uint8_t* active;           // per nozzle
  int32_t firstSelected;
  int32_t lastSelected;
  PassRasterRecord record;
  const MaskBufferList* passPattern;
  // Emission.
  const PositionOptionRecord* positionOption;
  EmissionLayout* layout;
  EmissionExtent* extent;
  RasterBlock* block;
  uint8_t* plainData;
  uint8_t* packedData;
  size_t plainCapacity;
  size_t packedCapacity;
};

inline PassOutputState* PassOutputOf(EngineRecord* engine) {
  return static_cast<PassOutputState*>(engine->slots->passOutput);
}

// In the silent command set the selection and the emission keep no buffers and build nothing.
inline bool Silent(const EngineRecord* engine) { return engine->common->commandSet == kCommandSetSilent; }

// The weave logic's information call `id`: how the parts read the logic's pass data.
uint32_t LogicInfo(EngineRecord* engine, uint32_t id, void* argument, void* out);

// The parts' own dispatchers (public StartJob, StartPage, EndJob and internal 0).
uint32_t PassSelectionEntry(uint32_t call, EngineRecord* engine, void* in, void* out);
uint32_t PassEmissionEntry(uint32_t call, EngineRecord* engine, void* in, void* out);

struct SelectionJobArgs {
  const NozzleUseRecord* nozzleUse;
  const HeadNumberValue* headNumbers;
};

struct SelectionPageArgs {
  uint16_t inkCount;
  uint8_t layerCount;
  const uint8_t* inkCodes;
};

uint32_t PassOutputEntry(uint32_t call, EngineRecord* engine, void* in, void* out);

// Fills the layout's gather tables from its phases, X, bits per dot and leftover dots.
void BuildGatherTables(EmissionLayout& layout);

} // namespace weave
