#pragma once
// The engine's parsed resources: LUT sets, ink tables, correction data and dither sets, with the
// id lists that name them and the loaders that build them through the resource cache. Parsed
// records point into the cached bytes, which outlive them; every read is bounded by the length
// the cache keeps. A loader that fails records its code and returns null.
#include <cstdint>

#include "EnginePool.h"
#include "InkSet.h"
#include "ResourceBlock.h"
#include "ResourceCache.h"

namespace halftone {

inline constexpr int kMaxListIds = 64;
inline constexpr int kMaxGridPositions = 256;

// The dense grid positions a LUT list entry gives its container (count -1: none given).
struct DenseGridPositions {
  int32_t count;
  int32_t values[kMaxGridPositions];
};

struct IdList {
  int32_t type; // the ink-table list's type word; -1 for a single item
  int32_t count;
  int32_t ids[kMaxListIds];
};

struct LutIdList {
  int32_t count;
  int32_t ids[kMaxListIds];
  DenseGridPositions positions[kMaxListIds];
};

struct LutGridSection {
  int32_t present;
  int32_t dimension;
  int32_t channels;
  int32_t keptByte;
  int32_t grid;
  const uint8_t* channelCodes;
  const uint8_t* gridTable; // bytes (8-bit) or u16 (16-bit)
  const uint8_t* data;      // grid^dimension points x channels, point-major
};

struct LutCurveSection {
  int32_t present;
  uint8_t bytes[3]; // record bytes 4-6, carried
  int32_t points;
  const uint8_t* pointTable;
  const uint8_t* data;
};

struct EgrySection {
  int32_t present;
  int32_t kind;
  int32_t channels;
  int32_t byte6;
  int32_t rows;
  int32_t gamma; // the u16 at record byte 8
  int32_t fullScale;
  const uint8_t* channelCodes;
  const uint8_t* levelTable;
  const uint8_t* data; // rows x channels u16
};

struct AbwpSection {
  int32_t present;
  int32_t channels;
  int32_t rows;
  int32_t gamma;
  int32_t fullScale;
  const uint8_t* channelCodes;
  const uint8_t* levelTable;
  const uint8_t* data;
};

struct CtcnSection {
  int32_t present;
  int32_t count;
  int32_t curveType;
  const uint8_t* codes;
  const uint8_t* points; // count x 4 i16
  const uint8_t* values; // count x 6 i16
};

inline constexpr int32_t kLutMode8 = 1;
inline constexpr int32_t kLutMode16 = 2;

struct LutSet {
  int32_t mode;
  LutGridSection clut; // 8-bit
  LutGridSection wlut; // 16-bit
  LutCurveSection mlut;
  LutCurveSection wmlt;
  EgrySection egry;
  int32_t cdbg0, cdbg255, mdbg0, mdbg255, gama; // -1 when absent
  int32_t inkd;                                   // the value for ink code 20, -1 when absent
  AbwpSection abwp;
  CtcnSection ctcn;
  DenseGridPositions positions;
  ResourceBytes bytes;
};

struct LutSetArray {
  int32_t count;
  LutSet* sets[kMaxListIds];
  int32_t toning; // 1 when the sets carry "abwp" data
};

struct InkTableInk {
  const uint8_t* dotData; // u16 amounts at stride x (level + 256 x kind)
  int32_t fullScale;
  int32_t stride;
  int32_t levels;
  int32_t kinds;
  int32_t dotSizes[6];
  int32_t valueA;
  int32_t valueB;
};

struct InkTable {
  int32_t inkCount;
  int32_t codes[kMaxInks];
  int32_t type;
  InkTableInk inks[kMaxInks];
};

struct InkTableArray {
  int32_t count;
  InkTable* tables[kMaxListIds];
};

struct CorrectionTable {
  ResourceBytes bytes;
  int32_t value16; // the i16 at 16
  int32_t rows;
  int32_t columns;
  int32_t byte20;
};

struct CorrectionFlags {
  int32_t adjustable;
  int32_t table;
  int32_t identification;
};

struct CorrectionData {
  int32_t count;
  CorrectionFlags* flags;     // count entries, null when the row names no correction list
  CorrectionTable* tables[kMaxListIds]; // null where the identification flag is 0
};

struct DitherSet {
  int32_t assignmentType;
  DitherMatrixHeader* matrices[kMaxInks]; // by dither slot
  VinfoTable* vinfo;
  const InkSet* inkSet;
};

struct DitherSetArray {
  int32_t count;
  DitherSet* sets[kMaxListIds];
};

// Id lists by the single-or-list rule.
LutIdList* LoadLutIdList(ResourceCache* cache, int32_t id, StrncmpFunc strncmp);
IdList* LoadInkIdList(ResourceCache* cache, int32_t id, StrncmpFunc strncmp);
IdList* LoadDitherIdList(ResourceCache* cache, int32_t id, StrncmpFunc strncmp);
IdList* LoadVinfoIdList(ResourceCache* cache, int32_t id, StrncmpFunc strncmp);

// The string callbacks the parsers use.
struct ParserCallbacks {
  StrncmpFunc strncmp;
  decltype(EngineCallbackSet::memcmpFn) memcmp;
  decltype(EngineCallbackSet::atoiFn) atoi;
};

LutSet* ParseLutSet(ResourceBytes bytes, const DenseGridPositions& positions, const ParserCallbacks& cb, EnginePool* pool);
LutSetArray* LoadLutSets(ResourceCache* cache, const LutIdList& list, const ParserCallbacks& cb);
InkTable* ParseInkTable(ResourceBytes bytes, int32_t type, StrncmpFunc strncmp, EnginePool* pool);
InkTableArray* LoadInkTables(ResourceCache* cache, const IdList& list, StrncmpFunc strncmp);
// From the row's INK-ID and CorrectExe-ID (not both -1).
// Which step of a failed correction load failed: the container (with the correction list), the
// per-entry flags, or a correction table.
enum class CorrectionLoadStep { kNone, kContainer, kFlags, kTables };
CorrectionData* LoadCorrectionData(ResourceCache* cache, int32_t inkId, int32_t correctExeId, StrncmpFunc strncmp,
                                   CorrectionLoadStep* failed = nullptr);
DitherSetArray* LoadDitherSets(ResourceCache* cache, const IdList& dithers, const IdList& vinfos, const InkSet* inkSet,
                               StrncmpFunc strncmp);

// Accessors; -1 for a null record or an index out of range.
int32_t LutOutputChannelCount(const LutSet* set);
int32_t LutGridValue(const LutSet* set, int32_t i);
// Fetch types: 1 the values with 0 in channel `channel`; 2 only channel `channel`, the rest 0.
int32_t LutFetchPoint(const LutSet* set, const int32_t* axes, int32_t dimension, int32_t fetchType, int32_t channel,
                      const int32_t* const* curves, int16_t* out);
int32_t LutCurveValue(const LutSet* set, int32_t i);
int32_t EgryFetchRow(const LutSet* set, int32_t row, int32_t fetchType, int32_t channel, int16_t* out);
int32_t ToningChannelCount(const LutSet* set);
// The six (x, value) points of each toning axis from the "ctcn" entries: axes 0 and 1 from codes
// 4 and 5 when the toning channels hold both, from codes 1 and 2 when they hold neither; axis 2
// from code 3. 0, or -1 when an entry is missing or only one of codes 4 and 5 is a channel.
int32_t ToningCurves(const LutSet* set, int32_t x[3][6], int32_t values[3][6]);
// The value in the row whose key matches, 0 when none; 460054 recorded for a column out of range.
int32_t CorrectionLookup(const CorrectionTable* table, int32_t key, int32_t column);
// Segment {x0, y0, x1, y1} (i16) at x in 0..255; -1 above 255 or (460055 recorded) for x1 = x0.
int32_t CorrectionSegmentValue(const uint8_t* segment, int32_t x);
int32_t DitherCellValue(const DitherSet* set, int32_t ink, int32_t x, int32_t y);
int32_t DitherMatrixWidth(const DitherSet* set, int32_t ink);
int32_t DitherMatrixHeight(const DitherSet* set, int32_t ink);

// Frees a record made by the loaders (its own pool blocks only).
int32_t FreeDitherSet(DitherSet* set, EnginePool* pool);

} // namespace halftone
