/*
 * Runs one band of one or two rows through the stages of a job. The separation stage first fills
 * the shared band buffer and its span. A halftone run then turns each row, ink by ink, into packed
 * dots through a screen or error diffusion, and may rewrite dots at black and white edges. A
 * convert run copies the planes out instead. Both report which step failed through their return
 * codes, and later steps rely on the span and planes the separation left in the band.
 */
#include "BandRuns.h"

#include <cstring>

#include "BandBufferOps.h"
#include "BandCodes.h"
#include "BandLoaders.h"
#include "InkCurves.h"
#include "SeparationStage.h"

namespace halftone {
namespace {

// Two ink codes are accepted as black. The second is looked up only when the first is not in the
// ink set.
constexpr int32_t kBlackInkCode = 0;
constexpr int32_t kBlackInkCodeAlt = 12;
constexpr int32_t kBlackEdgeMode = 3;
// A two-bit dot code, shifted to its place in the output byte.
constexpr uint8_t kBlackEdgeCode = 2;

// A sample size other than 1 is read as 16-bit. The caller gets an untyped pointer and has to know
// the width from the band.
const void* LevelRow(const BandBuffer* band, int32_t plane, int32_t row) {
  if (band->sampleSize == 1) return GetPlane8(band, plane, row);
  return GetPlane16(band, plane, row);
}

const void* AttributeRow(const BandBuffer* band, int32_t row) {
  // A band without attributes gives null instead of a row, and the kernels receive that null.
  if (band->attributes == nullptr) return nullptr;
  if (band->sampleSize == 1) return GetAttributePlane8(band, row);
  return GetAttributePlane(band, row);
}

// The class-j matrix and origin of ink D.
bool MatrixOf(const DitherObject* object, int32_t j, int32_t d, const ScreenMatrix** matrix,
              const MatrixOrigin** origin) {
  const DitherEntry* entry = object->ditherEntries != nullptr ? object->ditherEntries[j] : nullptr;
  // The index is checked against kMaxInks before it is used in the two per-ink arrays. A missing
  // matrix counts as failure as well, so on success both outputs can be used.
  if (entry == nullptr || entry->tables == nullptr || entry->sizes == nullptr || d < 0 || d >= kMaxInks) return false;
  *matrix = entry->tables->tables[d];
  *origin = &entry->sizes[d];
  return *matrix != nullptr;
}

// Copies the band's span into the caller's buffers. Sample must match the band's sample size, as
// the rows are cast to it unchecked.
template <typename Sample>
int32_t CopyPlanes(void* const* buffers, int32_t* start, int32_t* size, int32_t vSize, const BandBuffer* band,
                   bool grayOnly) {
  if (buffers == nullptr || band == nullptr || band->planes == nullptr || band->planeCount < 1 ||
      (vSize != 1 && vSize != 2))
    return 1;
  // The span outputs are optional: dotscreen64's conversion-only path asks for none.
  if (start != nullptr) *start = band->spanStart;
  // Start and size count output samples, not bytes: a span of 20 to 40 gives start 20 and size 20.
  if (size != nullptr) *size = band->spanEnd - band->spanStart;
  const int32_t n = band->planeCount;
  for (int32_t r = 0; r < vSize; ++r)
    for (int32_t j = 0; j < (grayOnly ? 1 : n); ++j) {
      const Sample* from = static_cast<const Sample*>(LevelRow(band, j, r));
      // The buffers are laid out by the full plane count even for gray. With 4 planes, the gray of
      // row 1 goes to entry 4, not entry 1.
      void* to = buffers[r * n + j];
      // Missing buffers and an empty span are passed over without an error. The span test also
      // keeps a negative length out of the size_t conversion.
      if (from == nullptr || to == nullptr || band->spanEnd <= band->spanStart) continue;
      // The data lands at the same offset in the target as in the band, so a target buffer must
      // reach to spanEnd and not just hold the span's length.
      std::memcpy(static_cast<Sample*>(to) + band->spanStart, from + band->spanStart,
                  static_cast<size_t>(band->spanEnd - band->spanStart) * sizeof(Sample));
    }
  return 0;
}

// A channel byte of input pixel x (16-bit samples through their high byte).
uint8_t InputByte(const uint8_t* row, int64_t sample, int32_t elementSize) {
  return elementSize == 2 ? row[2 * sample + 1] : row[sample];
}

} // namespace

// Checks a line's tables for all planes before any dots are made, so a bad plane is found before
// the first ink of that line is written. The line descriptions it fetches are dropped; only their
// count matters.
int32_t CheckLineTables(const DitherObject* object, int32_t planeCount, int32_t line) {
  if (object == nullptr || object->inkSet == nullptr || object->inkSet->inkList == nullptr ||
      object->dataShift == nullptr)
    return 1;
  for (int32_t k = 0; k < planeCount; ++k) {
    if (k >= object->inkSet->inkList->count) return 1;
    ScreenLine lines[2];
    const int32_t count = ScreenLinesOf(object->dataShift, line, k, lines);
    if (count != 1 && count != 2) return 1;
  }
  return object->lineTables != nullptr ? 0 : 1;
}

// Works through rows, then inks, then the one or two output lines an ink has on that row. Each
// step looks up its tables afresh, and a failure returns at once, with the lines already written
// left as they are.
int32_t RunHalftoneLines(DitherObject* object, BandBuffer* band, LineRandomState* generator, uint8_t* const* outRows,
                         int32_t* generateFlag, int32_t vSize, int32_t vPosition,
                         const ClassLutRecord* const* grayClasses) {
  if (object == nullptr || band == nullptr || generator == nullptr || outRows == nullptr || (vSize != 1 && vSize != 2))
    return 1;
  const InkSet* inks = object->inkSet;
  if (inks == nullptr || inks->planeOrder == nullptr || inks->attributeCount < 1 || inks->attributeCount > kMaxInks)
    return 1;
  const int32_t e = inks->attributeCount;
  const int32_t f = inks->planeOrder->count;
  if (f < 1 || EnsureBandPlanes(band) != 0) return 1; // a band no run wrote reads as zeros
  const int32_t kind = object->separationKind;
  for (int32_t i = 0; i < vSize; ++i) {
    const int32_t h = vPosition + i;
    if (CheckLineTables(object, f, h) != 0) return 1;
    // Seeded with the absolute line number and not the row within the band, so the seed of a line
    // does not depend on how the job is cut into bands.
    SeedLineRandom(generator, static_cast<uint32_t>(h));
    const void* attributes = AttributeRow(band, i);
    const int32_t x0 = band->spanStart;
    const int32_t n = band->spanEnd - band->spanStart;
    for (int32_t l = 0; l < e; ++l) {
      const int32_t o = inks->attributes[l] & 0xFF;
      // Gray has a single plane that feeds all inks; their differences come from the per-ink
      // records. Other kinds look up the plane of each ink.
      const int32_t plane = kind == kSeparationGray ? 0 : FindInkIndexSecondary(inks, o);
      const void* levels = LevelRow(band, plane, i);
      // A second lookup, since the index for matrices and line shifts need not be the same as the
      // plane index.
      const int32_t d = FindInkIndexPrimary(inks, o);
      if (d < 0 || d >= f) return 1;
      ScreenLine lines[2];
      const int32_t c = ScreenLinesOf(object->dataShift, h, d, lines);
      if (c != 1 && c != 2) return 1;
      for (int32_t E = 0; E < c; ++E) {
        const ScreenMatrix* matrices[2];
        const MatrixOrigin* origins[2];
        const SmlTable* records[2];
        // Records are fetched for two classes, because the attributes can switch class from pixel
        // to pixel within one line.
        for (int32_t j = 0; j < 2; ++j) {
          if (!MatrixOf(object, j, d, &matrices[j], &origins[j])) return 1;
          // Two slots per class, one for each line count: class 1 with two lines uses slot 3.
          const DotSizeEntry* entry = object->lineTables->slots[j * 2 + c - 1];
          if (entry == nullptr || entry->curveSet == nullptr) return 1;
          // Called before the record is fetched from the same tables, for each class in turn.
          EnterBandRunCurveStates(*entry->curveSet);
          records[j] = GetInkDitherRecord(object->lineTables, o, j, c - 1, lines[E].scale, kind,
                                          object->levelSampleSize, grayClasses, inks);
          if (records[j] == nullptr) return 1;
        }
        // Rows are grouped by output line first, then by band row, then by ink. With vSize 2 and 4
        // inks, ink 3 of row 0 on the second line is entry (2 × 1 + 0) × 4 + 3 = 11.
        const InkLineCall call{outRows[(vSize * E + i) * e + l], levels, attributes, x0, n, matrices[0], origins[0],
                               records, lines[E].id};
        int32_t result;
        switch (object->inkKinds[l]) {
        case kHalftoneScreen: result = RunScreenKernel(object->screen, call); break;
        case kHalftoneDiffusion:
          result = AdvanceErrorDiffusionLine(object->diffusion[l], call, c, E, h, generator);
          break;
        default: result = 1; break;
        }
        if (result != 0) return 1;
      }
      // Set after all output lines of the ink are done, so both lines of a pair still see the
      // previous row's value. Screened inks may have no diffusion state.
      if (object->diffusion[l] != nullptr) object->diffusion[l]->lastLine = h;
    }
  }
  // Written only on success; after a failure the caller's flag is untouched.
  if (generateFlag != nullptr) *generateFlag = -1;
  return 0;
}

// The separation must run first, as the lines are made from the planes and span it leaves in the
// band. The black edge step comes last because it overwrites finished dots.
int32_t RunHalftoneBand(BandStages* stages, uint8_t* const* outRows, int32_t* generateFlag,
                        const uint8_t* const* inputRows, const uint8_t* const* intentRows, int32_t hSize,
                        int32_t hOffset, int32_t vSize, int32_t vPosition) {
  if (stages == nullptr) return kHalftoneNoStages;
  if (hSize < 0 || hOffset < 0 || vPosition < 0) return kHalftoneBandRange;
  const BandInput in{inputRows, intentRows, hSize, hOffset, vSize, vPosition};
  if (RunSeparationStage(stages->separation, stages->band, stages->generator, in) != 0) return kHalftoneSeparation;
  // The stage's set has a different type for each kind, so the cast is allowed only after the kind
  // is known to be gray. Other kinds pass no gray chains.
  const ClassLutRecord* const* gray = stages->separation->kind == kSeparationGray
                                          ? static_cast<GrayLoaderSet*>(stages->separation->set)->classes
                                          : nullptr;
  if (stages->halftone == nullptr || stages->halftone->kind != 1 ||
      RunHalftoneLines(stages->halftone->dither, stages->band, stages->generator, outRows, generateFlag, vSize,
                       vPosition, gray) != 0)
    return kHalftoneLines;
  return SelectBlackEdge(stages, inputRows, outRows, hSize, hOffset, vSize) != 0 ? kHalftoneBlackEdge : 0;
}

int32_t SelectBlackEdge(BandStages* stages, const uint8_t* const* inputRows, uint8_t* const* outRows, int32_t hSize,
                        int32_t hOffset, int32_t vSize) {
  if (stages == nullptr || inputRows == nullptr || outRows == nullptr) return 1;
  const SeparationStage* stage = stages->separation;
  // A job the edge step does not apply to returns 0, so it counts as done and not as failed. That
  // covers other kinds, 16-bit samples, mode 0 and ink sets without black.
  if (stage == nullptr || stage->kind != kSeparationRgb || GetSeparationSampleSize(stage) != 1) return 0;
  const auto* set = static_cast<const SeparationKernelSet*>(stage->set);
  if (set == nullptr || set->blackEdgeMode == 0 || stages->halftone == nullptr ||
      stages->halftone->dither == nullptr)
    return 0;
  const InkSet* inks = stages->halftone->dither->inkSet;
  int32_t black = FindInkIndexPrimary(inks, kBlackInkCode);
  if (black < 0) black = FindInkIndexPrimary(inks, kBlackInkCodeAlt);
  if (black < 0) return 0;
  return BlackEdgePostProcess(set->blackEdgeMode, stages, inputRows, outRows, hSize, hOffset, vSize,
                              inks->attributeCount, black);
}

int32_t BlackEdgePostProcess(int32_t mode, BandStages* stages, const uint8_t* const* inputRows,
                             uint8_t* const* outRows, int32_t hSize, int32_t hOffset, int32_t vSize, int32_t inks,
                             int32_t blackInk) {
  if (stages == nullptr || stages->separation == nullptr || inputRows == nullptr || outRows == nullptr) return 1;
  const auto* set = static_cast<const SeparationKernelSet*>(stages->separation->set);
  if (set == nullptr || vSize < 1 || vSize > 2) return 1;
  const int64_t px = set->pixelOffset;
  const int64_t end = static_cast<int64_t>(hOffset) + hSize;
  for (int32_t r = 0; r < vSize; ++r) {
    const uint8_t* rgb[3] = {inputRows[3 * r], inputRows[3 * r + 1], inputRows[3 * r + 2]};
    if (rgb[0] == nullptr || rgb[1] == nullptr || rgb[2] == nullptr) return 1;
    // One output dot stands for two input pixels, so the dot position starts at half the offset:
    // an offset of 8 starts at dot 4, the first dot of byte 1.
    int64_t x = hOffset / 2;
    // Both pixels of a pair lie inside the band's span.
    for (int64_t q = hOffset; q + 1 < end; q += 2, ++x) {
      bool black[2], white[2];
      for (int32_t k = 0; k < 2; ++k) {
        const int64_t s = (q + k) * px;
        const uint8_t v[3] = {InputByte(rgb[0], s, set->elementSize), InputByte(rgb[1], s, set->elementSize),
                              InputByte(rgb[2], s, set->elementSize)};
        black[k] = v[0] == 0 && v[1] == 0 && v[2] == 0;
        white[k] = v[0] == 255 && v[1] == 255 && v[2] == 255;
      }
      // Only a pair of pure black and pure white, in either order, is treated. One channel at 254
      // is enough to leave the dot as it was.
      if (!((black[0] && white[1]) || (white[0] && black[1]))) continue;
      // An unknown mode fails only once such a pair is found; a band without one passes in any
      // mode.
      if (mode != kBlackEdgeMode) return 1;
      // Four dots share a byte, with the first in the top bits. Dot 5 lies in byte 1 at shift 4,
      // so its mask is 0x30 and the black code becomes 0x20.
      const int32_t shift = 6 - 2 * static_cast<int32_t>(x % 4);
      for (int32_t k = 0; k < inks; ++k) {
        uint8_t* row = outRows[r * inks + k];
        if (row == nullptr) continue;
        uint8_t& byte = row[x / 4];
        // The dot is cleared in every ink that has a row, and only black gets a new code, so no
        // colour remains on the edge.
        byte = static_cast<uint8_t>(byte & ~(3u << shift));
        if (k == blackInk) byte = static_cast<uint8_t>(byte | kBlackEdgeCode << shift);
      }
    }
  }
  return 0;
}

// The wanted range is passed on with the band input and narrows what is loaded, while the span
// outputs tell the caller what was really filled.
int32_t RunConvertBand(BandStages* stages, void* const* inkBuffers, int32_t* startOffset, int32_t* dataSize,
                       const uint8_t* const* inputRows, const uint8_t* const* intentRows, int32_t hSize,
                       int32_t hOffset, int32_t vSize, int32_t vPosition, int32_t wantedFrom, int32_t wantedTo) {
  if (stages == nullptr) return kConvertNoStages;
  if (hSize < 0 || hOffset < 0 || vPosition < 0) return kConvertBandRange;
  if (GetSeparationChannelCount(stages->separation) == 0) return kConvertNoChannels;
  const BandInput in{inputRows, intentRows, hSize, hOffset, vSize, vPosition, wantedFrom, wantedTo};
  if (RunSeparationStage(stages->separation, stages->band, stages->generator, in) != 0) return kConvertSeparation;
  const bool gray = stages->separation->kind == kSeparationGray;
  // Starts as failure, so a band whose sample size is neither 1 nor 2 ends in the copy error.
  int32_t result = 1;
  if (stages->band->sampleSize == 1)
    result = gray ? CopyGrayPlane8(inkBuffers, startOffset, dataSize, vSize, stages->band)
                  : CopyBandPlanes8(inkBuffers, startOffset, dataSize, vSize, stages->band);
  else if (stages->band->sampleSize == 2)
    result = gray ? CopyGrayPlane16(inkBuffers, startOffset, dataSize, vSize, stages->band)
                  : CopyBandPlanes16(inkBuffers, startOffset, dataSize, vSize, stages->band);
  return result != 0 ? kConvertCopy : 0;
}

// The four wrappers fix the sample width and whether all planes or just plane 0 is copied; the
// caller must choose the one that fits the band.
int32_t CopyBandPlanes8(void* const* b, int32_t* s, int32_t* z, int32_t v, const BandBuffer* band) {
  return CopyPlanes<uint8_t>(b, s, z, v, band, false);
}
int32_t CopyBandPlanes16(void* const* b, int32_t* s, int32_t* z, int32_t v, const BandBuffer* band) {
  return CopyPlanes<uint16_t>(b, s, z, v, band, false);
}
int32_t CopyGrayPlane8(void* const* b, int32_t* s, int32_t* z, int32_t v, const BandBuffer* band) {
  return CopyPlanes<uint8_t>(b, s, z, v, band, true);
}
int32_t CopyGrayPlane16(void* const* b, int32_t* s, int32_t* z, int32_t v, const BandBuffer* band) {
  return CopyPlanes<uint16_t>(b, s, z, v, band, true);
}

} // namespace halftone
