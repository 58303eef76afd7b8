#pragma once
// The format-bound pieces under the resource parsers: decoding a coded resource block, the
// dither, vinfo and curve-table headers with their cell and scale lookups, and the two output
// primitives of the package writers (which run once with a null cursor to measure).
#include <cstdint>

#include "EnginePool.h"
#include "InkSet.h"
#include "ResourceBytes.h"
#include "common/BlockCodec.h"

namespace halftone {

// Extra zero bytes behind every cached resource, so a text resource always ends with a NUL.
inline constexpr uint32_t kResourceSlack = 24;

// 0 with `out` = `raw` (not a coded block) or the decoded bytes (a planar LUT container
// re-interleaved), followed by kResourceSlack zero bytes: a shared table that `pool` holds, never
// written and not a pool block; kDecodeFailed, kDecodeBadContainer or kDecodeNoMemory.
int32_t DecodeResourceBlock(blockcodec::BlockDecoderState* work, ResourceBytes raw, ResourceBytes* out, EnginePool* pool);

// The strncmp callback the signature checks use.
using StrncmpFunc = int32_t (*)(const char* a, const char* b, int32_t n);

struct DitherAssignment {
  int32_t count;
  int32_t type;
  const uint8_t* entries; // count u16 dither ids
};

inline constexpr int32_t kMatrixPlain = 0;
inline constexpr int32_t kMatrixTiled = 1;

struct DitherMatrixHeader {
  const uint8_t* cells;
  int32_t fullScale;
  int32_t width;
  int32_t height;
  int32_t columnShift;
  int32_t rowShift;
  int32_t layout; // kMatrixPlain or kMatrixTiled
  int32_t bitsPerCell;
  int32_t cellsPerTile;
  int32_t tileWidth;
  int32_t tileHeight;
  int32_t tileCount;
};

struct VinfoTable {
  int32_t type;
  int32_t count;
  const uint8_t* entries; // 6 bytes per ink: mul, div, add horizontally, then vertically
};

struct CurveTableHeader {
  const uint8_t* bytes;
  int32_t curveCount;
};

inline constexpr uint8_t kAssignmentSignature[4] = {0xFC, 0xF9, 0x2E, 0xB8};
inline constexpr uint8_t kPlainMatrixSignature[4] = {0xCF, 0xF9, 0x2E, 0x47};
inline constexpr uint8_t kTiledMatrixSignature[4] = {0xE7, 0xCB, 0x0D, 0x1E};
inline constexpr uint8_t kVinfoSignatureBytes[4] = {0xE7, 0xCB, 0x0D, 0xFF};
inline constexpr int32_t kDitherFullScaleValue = 4080;

// Null (code recorded) for a malformed header; `record` false leaves the error cell alone (a
// probe for which sort of dither item the bytes hold).
DitherAssignment* ReadDitherAssignmentHeader(ResourceBytes bytes, StrncmpFunc strncmp, EnginePool* pool,
                                             bool record = true);
// 1 and `result` filled, or 0 (code recorded).
int32_t ReadDitherMatrixHeader(DitherMatrixHeader& result, ResourceBytes bytes);
int32_t ReadTiledDitherHeader(DitherMatrixHeader& result, ResourceBytes bytes);
// Null for a malformed header (code recorded) or a type other than the ink set's kind (no code).
VinfoTable* ReadVinfoHeader(ResourceBytes bytes, StrncmpFunc strncmp, const InkSet* inkSet, EnginePool* pool);

// Threshold 0..4095 of a plain matrix, -1 outside it or for a tiled one.
int32_t DitherMatrixCell(const DitherMatrixHeader& matrix, int32_t x, int32_t y);
// Threshold of a tiled matrix through its cell's second position, -1 for any index out of range.
int32_t TiledMatrixCell(const DitherMatrixHeader& matrix, int32_t x, int32_t y);
// value x mul / div + add of ink `ink`'s triple at `column` (0 horizontal, 3 vertical); -1 with
// a code for an ink out of range or a zero divisor.
int32_t VinfoScale(const VinfoTable* vinfo, int32_t ink, int32_t value, int32_t column);
// 1 accepted, 0 refused (no code).
int32_t CheckCurveTableHeader(CurveTableHeader& result, ResourceBytes bytes);

// 4; writes the value and advances the cursor unless the cursor is null (the size pass).
int32_t PutU32LE(uint8_t*& cursor, uint32_t value);
// count; zeroes `count` bytes at `destination` and advances the cursor (fill pass only).
int32_t PutZeroes(uint8_t*& cursor, int32_t count, uint8_t* destination);

} // namespace halftone
