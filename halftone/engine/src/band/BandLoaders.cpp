/*
 * Fills the band buffer's planes from the caller's input rows, either as one gray plane weighted
 * from three channel rows or as ink planes copied one by one. A select function picks the loaders
 * and pairs them with the image's layout. For gray, the class chains are bound to the set
 * afterwards. For each band, a run function checks the input, lays the row pointers out as a
 * two-row table, marks in the band whether both rows are the same and only then calls the loader.
 * Loaders repeat each pixel `factor` times, clip at the band's stride and record the span they
 * cover, which later steps read back from the band.
 */
#include "BandLoaders.h"

#include <algorithm>
#include <cstring>

#include "BandBufferOps.h"
#include "BandStages.h"

namespace halftone {
namespace {

// The span [factor × first, factor × end], recorded only when it lies in the row.
void RecordSpan(BandBuffer* band, int32_t factor, int32_t first, int32_t end) {
  // The products are taken in 64 bits, so a large factor cannot wrap round and pass the stride
  // test. With factor 2, first 10 and end 20 the span becomes 20 to 40.
  const int64_t start = static_cast<int64_t>(factor) * first;
  const int64_t stop = static_cast<int64_t>(factor) * end;
  // A span that fails the test is not clipped: the band keeps the span it had before.
  if (start >= 0 && start <= stop && stop <= band->stride) {
    band->spanStart = static_cast<int32_t>(start);
    band->spanEnd = static_cast<int32_t>(stop);
  }
}

// Sample x of a row: 8-bit as it is, 16-bit little-endian.
inline uint32_t Sample(const uint8_t* row, int64_t index, int32_t elementSize) {
  if (elementSize == 1) return row[index];
  // The index counts samples, not bytes, so a 16-bit row is stepped two bytes at a time.
  const uint8_t* p = row + 2 * index;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

// A channel sample on the plane's scale.
inline uint32_t Channel8(const uint8_t* row, int64_t index, int32_t elementSize) {
  // A 16-bit sample gives its second byte, the high one in little-endian order, so 0x1234 becomes
  // 0x12.
  return elementSize == 1 ? row[index] : row[2 * index + 1];
}
// Brings both input widths to one white: an 8-bit 255 becomes 65280, and a normalized 16-bit 65535
// becomes 65535 - 255 = 65280 too. Without normalizing, the 16-bit sample is used as it is.
inline uint32_t Channel16(const uint8_t* row, int64_t index, int32_t elementSize, int32_t normalize) {
  if (elementSize == 1) return static_cast<uint32_t>(row[index]) << 8;
  const uint32_t v = Sample(row, index, 2);
  return normalize == 1 ? v - v / 256 : v;
}

// The weights add up to 100, so equal channels give their own value back: 255, 255, 255 gives 255.
// The division truncates. Even three 16-bit maxima reach only 6553500 before it, well inside 32
// bits.
inline uint32_t Luma(uint32_t r, uint32_t g, uint32_t b) { return (30 * r + 59 * g + 11 * b) / 100; }

// `rgb` holds three pointers, one for each channel, all read at the same sample index; interleaved
// channels therefore need pointers that already start at their own channel. Out picks the scale at
// compile time, whatever the input's element size.
template <typename Out>
uint32_t GrayOf(const BandBuffer* band, const uint8_t* const* rgb, int64_t pixel, int32_t pixelOffset,
                int32_t elementSize) {
  const int64_t index = pixel * pixelOffset;
  if constexpr (sizeof(Out) == 1)
    return Luma(Channel8(rgb[0], index, elementSize), Channel8(rgb[1], index, elementSize),
                Channel8(rgb[2], index, elementSize));
  else
    return Luma(Channel16(rgb[0], index, elementSize, band->imageNormalize),
                Channel16(rgb[1], index, elementSize, band->imageNormalize),
                Channel16(rgb[2], index, elementSize, band->imageNormalize));
}

// The branch is settled at compile time, so each instance calls just the getter whose pointer type
// matches Out.
template <typename Out>
Out* PlaneRow(const BandBuffer* band, int32_t plane, int32_t row) {
  if constexpr (sizeof(Out) == 1)
    return GetPlane8(band, plane, row);
  else
    return GetPlane16(band, plane, row);
}

// Row pointers are taken relative to pixel 0 of the row (the row table addresses it).
template <typename Out>
void LoadGraySingleRow(BandBuffer* band, int32_t pixelOffset, int32_t elementSize, int32_t factor,
                       const uint8_t*** rows, int32_t first, int32_t end) {
  // The span is recorded before the plane is looked up, so it is set even when the plane row turns
  // out to be null.
  RecordSpan(band, factor, first, end);
  Out* out = PlaneRow<Out>(band, 0, 0);
  if (out == nullptr || factor < 1) return;
  const uint8_t* const* table = *rows;
  for (int64_t x = first; x < end; ++x) {
    const Out v = static_cast<Out>(GrayOf<Out>(band, table, x, pixelOffset, elementSize));
    // With factor 3, input pixel 5 fills output samples 15, 16 and 17. The stride test in the
    // inner loop cuts the last pixel short when the row has no room for all its copies.
    const int64_t base = x * factor;
    for (int64_t k = 0; k < factor && base + k < band->stride; ++k) out[base + k] = v;
  }
}

// Output sample s takes input pixel first + (s - factor × first) / factor of each row. Only
// samples below factor × end are written, so no pixel from `end` on is read.
template <typename Out>
void LoadGrayTwoRow(BandBuffer* band, int32_t pixelOffset, int32_t elementSize, int32_t factor,
                    const uint8_t*** rows, int32_t first, int32_t end) {
  RecordSpan(band, factor, first, end);
  if (factor < 1) return;
  const uint8_t* const* table = *rows;
  // Each output row has its own three pointers: entries 0 to 2 of the table serve row 0 and
  // entries 3 to 5 serve row 1.
  for (int32_t r = 0; r < 2; ++r) {
    Out* out = PlaneRow<Out>(band, 0, r);
    // A missing output row is passed over, and the other row is still loaded.
    if (out == nullptr) continue;
    const uint8_t* const* rgb = table + 3 * r;
    for (int64_t x = first; x < end; ++x) {
      const Out v = static_cast<Out>(GrayOf<Out>(band, rgb, x, pixelOffset, elementSize));
      const int64_t base = x * factor;
      for (int64_t k = 0; k < factor && base + k < band->stride; ++k) out[base + k] = v;
    }
    // The flag is read from the band, not passed in, so it must be set before the loader is
    // called.
    if (band->rowsIdentical == 1) break; // row 1 is row 0
  }
}

// Copies the ink planes first and the attribute rows after them, both with the same repeat and
// clipping. Out is the width of the band's samples as well as of the input, since the caller picks
// it from the element size.
template <typename Out>
void CopyInkPlanesOf(int32_t inkCount, int32_t rowsIdentical, BandBuffer* band, int32_t pixelOffset,
                     int32_t elementSize, int32_t factor, const uint8_t*** rows, const uint8_t* const* attributeRows,
                     int32_t intentOffset, int32_t kindFlag, int32_t first, int32_t end) {
  RecordSpan(band, factor, first, end);
  if (factor < 1) return;
  const uint8_t* const* table = *rows;
  const int32_t rowCount = rowsIdentical == 1 ? 1 : 2;
  // Only 16-bit planes of kind flag 0 are scaled, and only when the band asks for it. Attribute
  // rows are never scaled, as their values must reach the band unchanged.
  const bool normalize = sizeof(Out) == 2 && band->imageNormalize == 1 && kindFlag == 0;
  for (int32_t r = 0; r < rowCount; ++r) {
    // Bounded by both counts, so neither a short table row nor a band with fewer planes is
    // overrun.
    for (int32_t j = 0; j < inkCount && j < band->planeCount; ++j) {
      Out* out = PlaneRow<Out>(band, j, r);
      // The table is stepped by inkCount, not by the band's plane count: with 4 inks, plane 2 of
      // row 1 is entry 6.
      const uint8_t* in = table[r * inkCount + j];
      if (out == nullptr || in == nullptr) continue;
      // A blank plane is filled with zeros instead of being skipped, so its span holds no samples
      // of an earlier band.
      const bool blank = band->planeBlank[j] != 0;
      // Byte planes read one byte a pixel, at factor 1: the row is a copy (a stacked layer takes
      // its converted lines this way).
      if (sizeof(Out) == 1 && elementSize == 1 && pixelOffset == 1 && factor == 1) {
        // The byte count is clipped to the stride, and the test below it keeps a negative
        // difference from turning into a huge size_t.
        const int64_t stop = std::min<int64_t>(end, band->stride);
        if (stop > first) {
          if (blank)
            std::memset(out + first, 0, static_cast<size_t>(stop - first));
          else
            std::memcpy(out + first, in + first, static_cast<size_t>(stop - first));
        }
        continue;
      }
      for (int64_t x = first; x < end; ++x) {
        uint32_t v = blank ? 0 : Sample(in, x * pixelOffset, elementSize);
        // Takes 65535 to 65280 and leaves values below 256 alone, the same step as in the 16-bit
        // gray path.
        if (normalize) v -= v >> 8;
        const int64_t base = x * factor;
        for (int64_t k = 0; k < factor && base + k < band->stride; ++k) out[base + k] = static_cast<Out>(v);
      }
    }
  }
  // Planes alone are a complete result: without an attribute buffer or attribute rows the loader
  // stops here.
  if (band->attributes == nullptr || attributeRows == nullptr) return;
  for (int32_t r = 0; r < rowCount; ++r) {
    const uint8_t* in = attributeRows[r];
    if (in == nullptr) continue;
    // The attribute rows lie one after the other, a stride of Out samples apart, so row 1 starts
    // at element `stride`.
    Out* out = static_cast<Out*>(band->attributes) + static_cast<int64_t>(r) * band->stride;
    if (sizeof(Out) == 1 && elementSize == 1 && intentOffset == 1 && factor == 1) {
      const int64_t stop = std::min<int64_t>(end, band->stride);
      if (stop > first) std::memcpy(out + first, in + first, static_cast<size_t>(stop - first));
      continue;
    }
    for (int64_t x = first; x < end; ++x) {
      // The step between pixels is intentOffset here, not pixelOffset, as attributes may be packed
      // differently from the inks.
      const Out v = static_cast<Out>(Sample(in, x * intentOffset, elementSize));
      const int64_t base = x * factor;
      for (int64_t k = 0; k < factor && base + k < band->stride; ++k) out[base + k] = v;
    }
  }
}

} // namespace

// The attribute rows stay unnamed in the four gray wrappers: they are there to fit the GrayLoader
// signature, and gray loading does not store them.
void LoadGray8SingleRow(BandBuffer* band, int32_t po, int32_t es, int32_t f, const uint8_t*** rows,
                        const uint8_t* const*, int32_t first, int32_t end) {
  LoadGraySingleRow<uint8_t>(band, po, es, f, rows, first, end);
}
void LoadGray8TwoRow(BandBuffer* band, int32_t po, int32_t es, int32_t f, const uint8_t*** rows,
                     const uint8_t* const*, int32_t first, int32_t end) {
  LoadGrayTwoRow<uint8_t>(band, po, es, f, rows, first, end);
}
void LoadGray16SingleRow(BandBuffer* band, int32_t po, int32_t es, int32_t f, const uint8_t*** rows,
                         const uint8_t* const*, int32_t first, int32_t end) {
  LoadGraySingleRow<uint16_t>(band, po, es, f, rows, first, end);
}
void LoadGray16TwoRow(BandBuffer* band, int32_t po, int32_t es, int32_t f, const uint8_t*** rows,
                      const uint8_t* const*, int32_t first, int32_t end) {
  LoadGrayTwoRow<uint16_t>(band, po, es, f, rows, first, end);
}

// Turns the run-time element size into a template instance. A size other than 1 or 2 does nothing,
// so the band's planes and span stay as they were.
void CopyInkPlanes(int32_t inkCount, int32_t rowsIdentical, BandBuffer* band, int32_t pixelOffset,
                   int32_t elementSize, int32_t factor, const uint8_t*** rows, const uint8_t* const* attributeRows,
                   int32_t intentOffset, int32_t kindFlag, int32_t first, int32_t end) {
  if (elementSize == 1)
    CopyInkPlanesOf<uint8_t>(inkCount, rowsIdentical, band, pixelOffset, 1, factor, rows, attributeRows,
                             intentOffset, kindFlag, first, end);
  else if (elementSize == 2)
    CopyInkPlanesOf<uint16_t>(inkCount, rowsIdentical, band, pixelOffset, 2, factor, rows, attributeRows,
                              intentOffset, kindFlag, first, end);
}

// Searched from the top until the count matches or -1 is met, so the last row must stay last.
// Counts 2 and 3 have no row, and the empty third column refuses ratio factors.
const InkLoaderTableRow kInkLoaderTable[] = {
    {1, CopyInkPlanes, nullptr},  {4, CopyInkPlanes, nullptr},  {5, CopyInkPlanes, nullptr},
    {6, CopyInkPlanes, nullptr},  {7, CopyInkPlanes, nullptr},  {8, CopyInkPlanes, nullptr},
    {9, CopyInkPlanes, nullptr},  {10, CopyInkPlanes, nullptr}, {11, CopyInkPlanes, nullptr},
    {12, CopyInkPlanes, nullptr}, {13, CopyInkPlanes, nullptr}, {14, CopyInkPlanes, nullptr},
    {15, CopyInkPlanes, nullptr}, {16, CopyInkPlanes, nullptr}, {-1, nullptr, nullptr}};
const InkLoaderTableRow kInkLoaderTableMono[] = {{6, CopyInkPlanes, nullptr},  {7, CopyInkPlanes, nullptr},
                                                 {8, CopyInkPlanes, nullptr},  {10, CopyInkPlanes, nullptr},
                                                 {11, CopyInkPlanes, nullptr}, {12, CopyInkPlanes, nullptr},
                                                 {-1, nullptr, nullptr}};

// The sample size is the width of the plane written and the element size that of the input, so
// 16-bit input can fill an 8-bit plane. The set's classes are not filled here; BindGrayClasses
// does that.
GrayLoaderSet* SelectGrayLoaders(const EngineImageRecord* image, int32_t factor, int32_t sampleSize,
                                 const InkSet* inkSet, EnginePool* pool) {
  if (image == nullptr || inkSet == nullptr || inkSet->inkList == nullptr || inkSet->inkList->count < 1)
    return nullptr;
  if (factor >= kRatioFactorMin) return nullptr; // no loader would serve its bands
  auto* set = PoolAllocRecord<GrayLoaderSet>(pool);
  if (set == nullptr) return nullptr;
  // With an odd factor, slot 1 holds the two-row loader as well. It still writes just row 0 for
  // identical rows, because it stops on the band's flag.
  const bool odd = (factor & 1) != 0;
  if (sampleSize == 1) {
    set->loaders[0] = LoadGray8TwoRow;
    set->loaders[1] = odd ? LoadGray8TwoRow : LoadGray8SingleRow;
  } else if (sampleSize == 2) {
    set->loaders[0] = LoadGray16TwoRow;
    set->loaders[1] = odd ? LoadGray16TwoRow : LoadGray16SingleRow;
  }
  set->pixelOffset = image->pixel_offset;
  set->elementSize = image->element_size;
  set->intentOffset = image->intent_offset;
  set->hSizeMax = image->h_size_max;
  set->factor = factor;
  return set;
}

InkLoaderSet* SelectInkLoaders(int32_t kindFlag, const EngineImageRecord* image, int32_t factor,
                               const InkSet* inkSet, EnginePool* pool) {
  if (image == nullptr || inkSet == nullptr || inkSet->inkList == nullptr) return nullptr;
  const int32_t n = inkSet->inkList->count;
  // The kind flag picks the table: 9 inks find a loader for kind flag 0 but none for kind flag 1.
  const InkLoaderTableRow* row = kindFlag == 1 ? kInkLoaderTableMono : kInkLoaderTable;
  while (row->inkCount != -1 && row->inkCount != n) ++row;
  if (row->inkCount == -1) return nullptr;
  const InkLoader loader = factor < kRatioFactorMin ? row->integerFactor : row->ratioFactor;
  if (loader == nullptr) return nullptr;
  auto* set = PoolAllocRecord<InkLoaderSet>(pool);
  if (set == nullptr) return nullptr;
  *set = InkLoaderSet{loader, kindFlag, n, image->pixel_offset, image->element_size, image->intent_offset,
                      image->h_size_max, factor};
  return set;
}

// Needs the chains of the band processing, so it can run only after they are built.
int32_t BindGrayClasses(GrayLoaderSet* set, const BandProcessing* processing) {
  if (set == nullptr || processing == nullptr || processing->chains == nullptr || processing->classCount < 1)
    return 1;
  const ClassLutRecord* first = processing->chains[0];
  if (first == nullptr || first->inputChannels != kToningChannelCount) return 1;
  for (int32_t c = 0; c < kClassLutSlots; ++c) {
    const ClassLutRecord* r = c < processing->classCount ? processing->chains[c] : nullptr;
    // A class that is missing or has another channel count falls back to class 0. With two classes
    // of which only the first is a toning chain, all slots point to class 0, so no slot is left
    // null.
    set->classes[c] = r != nullptr && r->inputChannels == kToningChannelCount ? r : first;
  }
  return 0;
}

// The generator state is required but not used in the body; loading draws no random numbers.
int32_t RunGrayLoader(GrayLoaderSet* set, BandBuffer* band, LineRandomState* state, const BandInput& in) {
  if (set == nullptr || band == nullptr || state == nullptr) return 1;
  if (in.hSize < 0 || in.hOffset < 0 || !SpanWithin(in.hOffset, in.hSize, set->hSizeMax)) return 1;
  if (CheckBandRowPointers(3, in.rows, in.attributeRows, in.vSize, set->intentOffset) != 0) return 1;
  // Sized for two rows of three channels whatever vSize is, since the two-row loader reads the
  // second half unless the rows are marked identical.
  const uint8_t* table[6];
  const uint8_t* attributes[2];
  ExpandRowPointers(table, attributes, 3, in.rows, in.attributeRows, nullptr, in.vSize, set->intentOffset);
  const int32_t flag = RowsIdentical(table, attributes, 3, set->intentOffset != 0);
  // The flag serves directly as the index of the loader.
  const GrayLoader loader = set->loaders[flag];
  if (loader == nullptr || EnsureBandPlanes(band) != 0) return 1;
  // Must come before the loader call, which reads it to decide whether row 1 is written.
  band->rowsIdentical = flag;
  const uint8_t** cursor = table;
  const PixelSpan span = WantedPixels(in);
  loader(band, set->pixelOffset, set->elementSize, set->factor, &cursor, attributes, span.first, span.end);
  return 0;
}

int32_t RunInkLoader(InkLoaderSet* set, BandBuffer* band, LineRandomState* state, const BandInput& in) {
  if (set == nullptr || band == nullptr || state == nullptr) return 1;
  if (in.hSize < 0 || in.hOffset < 0 || !SpanWithin(in.hOffset, in.hSize, set->hSizeMax)) return 1;
  if ((in.vSize != 1 && in.vSize != 2) || in.rows == nullptr || set->loader == nullptr) return 1;
  const int32_t n = set->inkCount;
  // The limit protects the fixed pointer table below, and the match with the band's plane count
  // keeps table entries and planes in step.
  if (n < 1 || n > kMaxPlanes || n != band->planeCount) return 1;
  // Attribute rows are demanded only when the image carries them and the band keeps them. Every
  // row of the band must then be present.
  if (set->intentOffset != 0 && band->hasAttributes == 1) {
    if (in.attributeRows == nullptr) return 1;
    for (int32_t r = 0; r < in.vSize; ++r)
      if (in.attributeRows[r] == nullptr) return 1;
  }
  if (EnsureBandPlanes(band) != 0) return 1;
  const uint8_t* table[2 * kMaxPlanes];
  const uint8_t* attributes[2];
  ExpandRowPointers(table, attributes, n, in.rows, in.attributeRows, nullptr, in.vSize, set->intentOffset);
  band->rowsIdentical = RowsIdentical(table, attributes, n, set->intentOffset != 0);
  SetRowValidFlags(band, reinterpret_cast<const void* const*>(table), 2);
  const uint8_t** cursor = table;
  const PixelSpan span = WantedPixels(in);
  // Without an intent offset the attribute argument is null, which makes the copy end after the
  // ink planes.
  set->loader(n, band->rowsIdentical, band, set->pixelOffset, set->elementSize, set->factor, &cursor,
              set->intentOffset != 0 ? attributes : nullptr, set->intentOffset, set->kindFlag, span.first, span.end);
  return 0;
}

} // namespace halftone
