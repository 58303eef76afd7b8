// The SLUT instance's dither part and LUT sizes, and the layout record the engine API reports.
#include <cstring>

#include "EngineCodes.h"
#include "SlutPackage.h"

namespace halftone {
namespace {

// Fills the dither and LUT size parts of a SLUT instance and copies them into a flat record for
// reporting. DedupDithers stores each distinct matrix once and gives every class and ink an index
// to it. SetSlutLutSizes derives byte sizes from the grid, dimension and element size already in
// the header. FillSlutGeneralValue calculates nothing itself, so it reports whatever those two
// have left in the instance.
constexpr int32_t kDedupFailed = 1120005;
constexpr int32_t kGeneralNoRecord = 1150000;
constexpr int32_t kGeneralNoInstance = 1150001;

// In the row-pair layout two rows are interleaved column by column, so with width 8 the cell x=2,
// y=3 is at 1*2*8 + 2*2 + 1 = 21. That layout steps by width; the other one steps by stride.
int32_t CellAt(const ScreenMatrix& m, int32_t x, int32_t y) {
  const int64_t at = m.layout == kMatrixLayoutRowPairs ? int64_t{y / 2} * 2 * m.width + 2 * x + (y & 1)
                                                       : int64_t{y} * m.stride + x;
  return m.cells[at];
}

// Equal when size, shifts and stride agree and every cell does; the layout is not compared.
bool SameMatrix(const ScreenMatrix& a, const ScreenMatrix& b) {
  if (a.width != b.width || a.height != b.height || a.columnShift != b.columnShift || a.rowShift != b.rowShift ||
      a.stride != b.stride)
    return false;
  // Reading through CellAt lets a row-pair matrix match a row-major one that holds the same cells.
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x < a.width; ++x)
      if (CellAt(a, x, y) != CellAt(b, x, y)) return false;
  return true;
}

// Adding 3 and clearing the low two bits turns 13 into 16 and leaves 16 unchanged.
int32_t RoundUp4(int64_t v) { return static_cast<int32_t>((v + 3) & ~int64_t{3}); }

} // namespace

// Matrices A, B and an equal copy of A give ditherNum 2 and indices 0, 1, 0. The part keeps
// pointers to the caller's matrices, so those must outlive it. After a failure the part is left
// partly filled.
int32_t DedupDithers(SlutDitherPart& part, int32_t classes, const ScreenMatrix* const (*tables)[32],
                     const MatrixOrigin (*sizes)[32], const InkSet& inkSet) {
  part.ditherNum = 0;
  for (int32_t k = 0; k < classes && k < kSlutClassesMax; ++k)
    for (int32_t j = 0; j < inkSet.attributeCount && j < 32; ++j) {
      const int32_t d = FindInkIndexPrimary(&inkSet, inkSet.attributes[j]);
      if (d < 0 || tables[k][d] == nullptr) return kDedupFailed;
      const ScreenMatrix& m = *tables[k][d];
      int32_t found = -1;
      for (int32_t i = 0; i < part.ditherNum && found < 0; ++i)
        if (SameMatrix(*part.matrices[i], m)) found = i;
      if (found < 0) {
        // Tested only for a new matrix, so repeats are still accepted when the list is full.
        if (part.ditherNum == kSlutDithersMax) return kDedupFailed;
        found = part.ditherNum++;
        part.matrices[found] = &m;
      }
      part.index[k][d] = static_cast<uint32_t>(found);
      part.sizes[k][d] = sizes != nullptr ? sizes[k][d] : MatrixOrigin{0, 0};
    }
  return 0;
}

// For grid 17, dimension 3, element size 2 and 4 plane inks there are 4913 points: one colour
// takes 9826 bytes, rounded to 9828, and all four take 39304. With a buildKind other than 3,
// adding 28 gives 9856 and 39332.
void SetSlutLutSizes(SlutLutHeader& h, int32_t buildKind, int32_t smlDirectCalib, int32_t planeInks) {
  int64_t points = 1;
  for (int32_t a = 0; a < h.dimension; ++a) points *= h.lutGrid;
  const int32_t e = h.lutElementSize;
  const int32_t d = RoundUp4(points * e);
  const int32_t s = RoundUp4(points * e * planeInks);
  if (buildKind != 3) {
    h.lutSizePerColor = d + 28;
    h.lutSize = s + 28;
  } else if (h.toningFormat == 2) {
    h.lutSizePerColor = d + 28;
    h.lutSize = smlDirectCalib == 1 ? d + 28 : s + 28;
  } else {
    h.lutSizePerColor = d + 16;
    h.lutSize = s + 16;
  }
  const int32_t entryBytes = e == 1 ? 2 : 4;
  h.gridInformationSize = buildKind == 3 ? 284 : e * h.gridInfoCount + 28;
  h.gridTableSize = (h.gridTableType != 0 ? 256 : h.gridInfoCount) * entryBytes + 28;
  h.preTableSize = 256 * entryBytes + 28;
}

int32_t FillSlutGeneralValue(const EngineInstance* instance, SlutGeneralValue* out) {
  if (instance == nullptr || out == nullptr) return kGeneralNoRecord;
  const auto* in = static_cast<const SlutInstance*>(instance->slutOutput);
  if (in == nullptr) return kGeneralNoInstance;
  // Clearing first makes every field skipped below read as zero, including the LUT fields for
  // separation kinds 5 and 6.
  std::memset(out, 0, sizeof *out);
  out->SlutTotalSize = in->packageSize;
  const SlutLutHeader& h = in->lut;
  if (h.separationKind == 5 || h.separationKind == 6) {
    out->LutKind = 3;
  } else {
    out->Dimension = h.dimension;
    out->LutKind = h.lutKind;
    out->LutGrid = h.lutGrid;
    out->LutGridOffset = static_cast<uint16_t>(h.lutGridOffset);
    out->LutElementSize = h.lutElementSize;
    out->LutSize = h.lutSize;
    out->LutSizePerColor = h.lutSizePerColor;
    out->GridInformationSize = h.gridInformationSize;
    out->GridTableSize = h.gridTableSize;
    out->PreTableSize = h.preTableSize;
  }
  const InkSet* inks = instance->inkSet;
  for (int32_t i = 0; inks != nullptr && i < inks->inkList->count && i < 32; ++i) out->SmlSizePerColor[i] = in->sml.recordSize[i];
  out->DitherNum = in->dither.ditherNum;
  out->DitherSize.pointer = in->dither.recordSize;
  out->DitherOffsetSizePerColor = in->dither.offsetSize;
  out->DitherIndexSizePerColor = in->dither.indexSize;
  return 0;
}

} // namespace halftone
