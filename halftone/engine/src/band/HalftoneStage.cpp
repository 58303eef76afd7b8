#include "HalftoneStage.h"

#include <cstring>

#include "BandCodes.h"
#include "EngineError.h"
#include "SeparationStage.h"

namespace halftone {
namespace {

constexpr uint8_t kBuiltInRow[kDataShiftBuiltInBytes] = {0, 0, 255, 255, 255, 0};
// As the largest int32_t it lets ScreenLinesOf accept every line from 0 up.
constexpr int32_t kNoLastLine = 0x7FFFFFFF;
constexpr int32_t kBitPerColor2Of4 = 34;
// Applied to positive errors only, when a second error line has to be started from the current
// one: an error of 50 becomes -10, while -30 stays -30.
constexpr int32_t kRefillPercent = -20;

// Ink sets whose inks are not error-diffused.
bool WithoutDiffusion(int32_t inkSetId) { return inkSetId == 11 || inkSetId == 44 || inkSetId == 55; }

bool IsMonoKind(int32_t separationKind) {
  return separationKind == kSeparationGray || separationKind == kSeparationInkMono;
}

// The returned value points into the caller's own array, so that array must live until the kernel
// returns. Both records are dereferenced without a test, so RecordsUsable has to pass first.
LevelThresholdPair RecordTables(const SmlTable* const* records, const int32_t* (&tables)[2]) {
  tables[0] = records[0]->amounts;
  tables[1] = records[1]->amounts;
  return tables;
}

bool RecordsUsable(const InkLineCall& call) {
  return call.matrix != nullptr && call.origin != nullptr && call.records != nullptr && call.records[0] != nullptr &&
         call.records[1] != nullptr;
}

constexpr uint32_t kTable1Attribute = 0x40;

// Whether a pixel of [x0, x0 + n) has the attribute bit that selects table 1. A screen kernel
// given no attribute plane takes table 0 for every pixel, which is what a plane without the bit
// gives, on its faster path; pixels outside the span are not kept by the edge merge. Eight bytes
// at a time: the bit of every attribute of a word at once (attributes are little-endian).
template <typename Attribute>
bool SelectsTable1(const void* plane, int32_t x0, int32_t n) {
  // One 0x40 per sample: eight lanes for 8-bit attributes, four for 16-bit ones.
  constexpr uint64_t kWordBits = sizeof(Attribute) == 1 ? 0x4040404040404040ull : 0x0040004000400040ull;
  const auto* bytes = static_cast<const uint8_t*>(plane) + static_cast<size_t>(x0) * sizeof(Attribute);
  const size_t length = static_cast<size_t>(n) * sizeof(Attribute);
  // The words are ORed together and tested once after the loop. With 13 pixels of 8-bit
  // attributes, one word covers 8 and the tail loop the other 5; with 7 pixels of 16-bit
  // attributes, one word covers 4 and the tail 3.
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    // The span can start at any x0, so the word may be unaligned; memcpy reads it without an
    // alignment requirement.
    std::memcpy(&word, bytes + i, sizeof word);
    any |= word;
  }
  if ((any & kWordBits) != 0) return true;
  const auto* rest = reinterpret_cast<const Attribute*>(bytes + i);
  Attribute tail = 0;
  for (size_t k = 0; k < (length - i) / sizeof(Attribute); ++k) {
    Attribute a;
    std::memcpy(&a, rest + k, sizeof a);
    tail = static_cast<Attribute>(tail | a);
  }
  return (tail & kTable1Attribute) != 0;
}

} // namespace

EngineHalftoneStage* CreateHalftoneStage(const EngineHalftoneRecord* halftone, const EngineOptionRecord* option,
                                         int32_t separationKind, int32_t width, int32_t levelSampleSize,
                                         const InkSet* inkSet, EnginePool* pool) {
  (void)option;
  if (halftone == nullptr || inkSet == nullptr || width < 1) return nullptr;
  const int32_t ht = halftone->ht_type;
  // This depth works only with ht type 3 and a separation that is not mono. Diffusion could not
  // serve it, since CreateErrorDiffusion knows only depths 1 and 2.
  if (halftone->bit_per_color == kBitPerColor2Of4) {
    if (IsMonoKind(separationKind) || ht != 3) return nullptr;
  } else if (ht != 3 && ht != 5 && ht != 6) {
    return nullptr;
  }
  DitherObject* dither = CreateDitherStage(ht, halftone->output_type, halftone->bit_per_color, separationKind,
                                           levelSampleSize, inkSet, pool);
  if (dither == nullptr) return nullptr;
  auto* stage = PoolAllocRecord<EngineHalftoneStage>(pool);
  if (stage == nullptr) return nullptr;
  stage->kind = 1;
  stage->dither = dither;
  // Only the low four bits are kept, so 34 gives 2 just as a plain 2 does.
  stage->bitsPerColor = halftone->bit_per_color & 15;
  // Rounds the width up to a multiple of 8, so 1001 becomes 1008. The sum is made in 64 bits so
  // that adding 7 cannot overflow.
  stage->width = static_cast<int32_t>((static_cast<int64_t>(width) + 7) / 8 * 8);
  return stage;
}

DitherObject* CreateDitherStage(int32_t htType, int32_t outputType, int32_t bitPerColor, int32_t separationKind,
                                int32_t levelSampleSize, const InkSet* inkSet, EnginePool* pool) {
  // inkKinds is filled per attribute below, so a count above kMaxInks would write past its end.
  if (inkSet == nullptr || inkSet->attributeCount < 0 || inkSet->attributeCount > kMaxInks) return nullptr;
  int32_t kind;
  if (htType == 3)
    kind = kHalftoneScreen;
  else if (htType == 5 || htType == 6)
    kind = WithoutDiffusion(outputType) ? kHalftoneNone : kHalftoneDiffusion;
  else
    return nullptr;
  // The object and its per-job parts in one block.
  struct DitherObjectBlock {
    // The object points at its neighbours in this block, so it must stay where it was allocated: a
    // copied object would still use the first one's parts.
    DitherObject object;
    const DitherEntry* ditherEntries[2];
    LineTableBlock lineTables;
    DataShiftState dataShift;
  };
  auto* parts = PoolAllocRecord<DitherObjectBlock>(pool);
  if (parts == nullptr) return nullptr;
  DitherObject* object = &parts->object;
  for (int32_t i = 0; i < inkSet->attributeCount; ++i) object->inkKinds[i] = kind;
  object->levelSampleSize = levelSampleSize;
  object->separationKind = separationKind;
  // The screen kernels are selected for every kind of job, and a job without them is refused even
  // when its inks are diffused.
  object->screen = SelectScreenKernels(separationKind, levelSampleSize, bitPerColor, pool);
  if (object->screen == nullptr) return nullptr;
  object->ditherEntries = parts->ditherEntries;
  object->lineTables = &parts->lineTables;
  object->lineTables->pool = pool;
  object->dataShift = &parts->dataShift;
  object->inkSet = inkSet;
  if (InitDataShiftState(object->dataShift, nullptr, inkSet) != 0) return nullptr;
  return object;
}

int32_t InitDataShiftState(DataShiftState* state, const DataShiftCallbacks* callbacks, const InkSet* inkSet) {
  (void)inkSet;
  if (state == nullptr) return 1;
  // A complete pair of callbacks is refused; with either one null the built-in row is used.
  if (callbacks != nullptr && callbacks->lineFunction != nullptr && callbacks->rowFunction != nullptr) return 1;
  for (int32_t& offset : state->offsets) offset = 0;
  state->entryCount = 0;
  state->lastLine = kNoLastLine;
  // An entry size of 0 marks the built-in row: ScreenLinesOf then computes a zero offset for every
  // line and ink, and answers with the line's own number.
  state->entrySize = 0;
  for (int32_t i = 0; i < kDataShiftBuiltInBytes; ++i) state->builtIn[i] = kBuiltInRow[i];
  state->rows = state->builtIn;
  return 0;
}

// Returns how many entries of out were filled, 0 to 2. A line out of range is recorded as an
// engine error, while a null state or an ink out of range gives 0 without a record.
int32_t ScreenLinesOf(const DataShiftState* state, int32_t line, int32_t ink, ScreenLine out[2]) {
  if (state == nullptr || state->rows == nullptr || ink < 0 || ink >= kMaxInks) return 0;
  if (line < 0 || line > state->lastLine) {
    RecordEngineError(kDataShiftLine);
    return 0;
  }
  const int64_t size = state->entrySize;
  const uint8_t* row = state->rows + static_cast<int64_t>(state->entryCount) * size * line;
  const uint8_t* entry = row + static_cast<int64_t>(state->offsets[ink]) * size;
  int32_t count = 0;
  for (int32_t e = 0; e < 2; ++e) {
    // An entry holds two little-endian 16-bit line numbers, followed by one byte for each of them.
    // An empty first number ends the search, so the second is not looked at.
    const uint16_t id = static_cast<uint16_t>(entry[2 * e] | entry[2 * e + 1] << 8);
    if (id == kNoScreenLine) break;
    out[count++] = ScreenLine{size == 0 ? line : id, entry[4 + e]};
  }
  return count;
}

// The division drops the remainder, so near ratios fall into the same code: 1200 by 600 gives
// kRatioWide2, and so does 1300 by 600. A result of 0 means no kernel fits, as 0 is also the end
// mark of the kernel tables.
int32_t DiffusionRatioCode(int32_t a, int32_t b) {
  if (a < 1 || b < 1) return 0;
  if (b < a) {
    const int32_t q = a / b;
    return q == 2 ? kRatioWide2 : q == 4 ? kRatioWide4 : 0;
  }
  const int32_t q = b / a;
  return q == 1 ? kRatioEqual : q == 2 ? kRatioTall2 : 0;
}

// Finds, over the given tables, the lowest of the first three dot kinds that has a non-zero amount
// at some level. If one table starts at kind 1 and another at kind 2, the answer is 1. Null tables
// are skipped, but one unusable or all-zero table makes the whole answer -1, as does having no
// table.
int32_t DiffusionDotClass(const SmlTable* const tables[4]) {
  int32_t best = -1;
  for (int32_t t = 0; t < 4; ++t) {
    const SmlTable* table = tables[t];
    if (table == nullptr) continue;
    if (table->amounts == nullptr || table->levels < 1 || table->kinds < 1) return -1;
    int32_t first = -1;
    for (int32_t k = 0; k < 3 && k < table->kinds && first < 0; ++k)
      for (int32_t l = 0; l < table->levels; ++l)
        if (table->amounts[static_cast<int64_t>(l) * table->kinds + k] != 0) {
          first = k;
          break;
        }
    if (first < 0) return -1;
    if (best < 0 || first < best) best = first;
  }
  return best;
}

ErrorDiffusionState* CreateErrorDiffusion(int32_t hResolution, int32_t vResolution, int32_t separationKind,
                                          int32_t levelSampleSize, int32_t bitPerColor, int32_t htType,
                                          int32_t inkCode, const SmlTable* const tables[4], const BandBuffer* band,
                                          LineRandomState* generator, EnginePool* pool) {
  const int32_t ratio = DiffusionRatioCode(hResolution, vResolution);
  const int32_t dotClass = DiffusionDotClass(tables);
  if (dotClass < 0 || IsMonoKind(separationKind)) return nullptr;
  const ErrorDiffusionTableRow* row;
  if (bitPerColor == 1) {
    // For 1 bit the resolution ratio alone picks the row; for 2 bits the dot class must match too.
    // Both searches stop at the row with ratio code 0, so each table must end with one.
    row = htType == 6 ? kErrorDiffusionTable1BitT6 : kErrorDiffusionTable1Bit;
    while (row->ratioCode != 0 && row->ratioCode != ratio) ++row;
  } else if (bitPerColor == 2) {
    row = htType == 6 ? kErrorDiffusionTable2BitT6 : kErrorDiffusionTable2Bit;
    while (row->ratioCode != 0 && (row->ratioCode != ratio || row->dotClass != dotClass)) ++row;
  } else {
    return nullptr;
  }
  if (row->ratioCode == 0 || row->kernel == nullptr) return nullptr;
  auto* state = PoolAllocRecord<ErrorDiffusionState>(pool);
  if (state == nullptr) return nullptr;
  state->separationKind = separationKind;
  state->levelSampleSize = levelSampleSize;
  state->kernel = row->kernel;
  if (CreateSignVectors(state, band, generator, inkCode, pool) == nullptr) return nullptr;
  InitErrorDiffusionWeights(state);
  state->lastLine = -1;
  return state;
}

int32_t CreateErrorDiffusionSet(DitherObject* object, const EngineHalftoneRecord* halftone, int32_t separationKind,
                                int32_t levelSampleSize, BandBuffer* band, LineRandomState* generator,
                                EnginePool* pool) {
  if (object == nullptr || halftone == nullptr || object->inkSet == nullptr || object->lineTables == nullptr)
    return 1;
  const InkSet* inks = object->inkSet;
  const LineTableBlock* block = object->lineTables;
  bool any = false;
  for (int32_t i = 0; i < kMaxInks && i < inks->attributeCount; ++i) {
    if (object->inkKinds[i] != kHalftoneDiffusion) continue;
    const int32_t code = inks->attributes[i] & 0xFF;
    const int32_t primary = FindInkIndexPrimary(inks, code);
    const SmlTable* tables[4] = {};
    // The four slots are table 0 and table 1 of class 0, then the same of class 1. All of them
    // take part in the dot class, so the one kernel chosen suits an ink whichever class or table a
    // pixel uses.
    for (int32_t s = 0; s < 4; ++s) {
      const DotSizeEntry* entry = block->slots[s];
      if (entry != nullptr && entry->tables != nullptr && primary >= 0 && primary < kMaxInks)
        tables[s] = &entry->tables[primary];
    }
    object->diffusion[i] = CreateErrorDiffusion(halftone->h_resolution, halftone->v_resolution, separationKind,
                                                levelSampleSize, halftone->bit_per_color, halftone->ht_type, code,
                                                tables, band, generator, pool);
    any = any || object->diffusion[i] != nullptr;
  }
  // One ink with a state is enough for success; other diffusing inks may be left with a null
  // state.
  return any ? 0 : 1;
}

int32_t SetupErrorDiffusion(BandStages* stages, const EngineImageRecord* image, const EngineHalftoneRecord* halftone,
                            const InkSet* inkSet, EnginePool* pool) {
  if (stages == nullptr || image == nullptr || halftone == nullptr || inkSet == nullptr) return kDiffusionArgs;
  if (halftone->ht_type != 5 && halftone->ht_type != 6) return 0;
  const int32_t size = GetSeparationSampleSize(stages->separation);
  if (size == 0) return kDiffusionSampleSize;
  if (stages->halftone == nullptr || stages->halftone->kind != 1) return 0;
  return CreateErrorDiffusionSet(stages->halftone->dither, halftone, stages->separation->kind, size, stages->band,
                                 stages->generator, pool) == 0
             ? 0
             : kDiffusionFailed;
}

int32_t RunScreenKernel(const ScreenKernelPair* pair, const InkLineCall& call) {
  if (pair == nullptr) return 1;
  ScreenKernel kernel;
  if (pair->levelSampleSize == 1)
    kernel = pair->kernel8;
  else if (pair->levelSampleSize == 2)
    kernel = pair->kernel16;
  else
    return 1;
  // A missing output row or level row means there is nothing to draw and counts as success, so it
  // is tested before the records, which may then be absent as well.
  if (call.out == nullptr || call.levels == nullptr) return 0;
  if (!RecordsUsable(call) || kernel == nullptr) return 1;
  const int32_t* tables[2];
  const void* attributes = call.attributes;
  // The scan runs only for a span with a valid start and length; otherwise the plane goes to the
  // kernel as given.
  if (attributes != nullptr && call.x0 >= 0 && call.n > 0 &&
      !(pair->levelSampleSize == 1 ? SelectsTable1<uint8_t>(attributes, call.x0, call.n)
                                   : SelectsTable1<uint16_t>(attributes, call.x0, call.n)))
    attributes = nullptr;
  kernel(call.out, 0, call.levels, attributes, RecordTables(call.records, tables), call.matrix, call.origin, call.x0,
         call.n, call.y);
  return 0;
}

int32_t AdvanceErrorDiffusionLine(ErrorDiffusionState* state, const InkLineCall& call, int32_t screenLines,
                                  int32_t screenLineIndex, int32_t line, LineRandomState* generator) {
  if (state == nullptr || state->lines == nullptr || screenLines > 2) return 1;
  ErrorLinePair* pair = state->lines;
  // Going from one screen line to two, the second has no errors of its own, so its error line is
  // seeded from the current one, with positive errors reduced and turned negative.
  if (screenLines > pair->previousScreenLines) {
    const int32_t* from = pair->lines[pair->currentIndex];
    int32_t* to = pair->lines[1 - pair->currentIndex];
    for (int32_t e = 0; e < pair->entryCount; ++e) to[e] = from[e] > 0 ? from[e] * kRefillPercent / 100 : from[e];
  } else if (screenLines < pair->previousScreenLines) {
    pair->currentIndex = 1 - pair->currentIndex;
  }
  // Stored before the kernel runs, so that the call for the second screen line of the same line
  // sees equal counts and does not seed or swap again.
  pair->previousScreenLines = screenLines;
  if (screenLineIndex >= 2 || screenLineIndex < 0) return 1;
  // A jump in the line order draws new signs for the line reached. The comparison is in 64 bits
  // because lastLine + 1 could overflow; lastLine itself is only read here, not moved on.
  if (static_cast<int64_t>(line) != static_cast<int64_t>(state->lastLine) + 1)
    FillRandomSigns(pair, generator, static_cast<uint32_t>(line));
  int32_t* used = pair->lines[pair->currentIndex == 0 ? screenLineIndex : 1 - screenLineIndex];
  // The diffusion kernels take 8-bit levels and attributes, so a sample size of 2 is refused.
  if (state->levelSampleSize != 1) return 1;
  return RunErrorDiffusionKernel(state, call, used);
}

int32_t RunErrorDiffusionKernel(const ErrorDiffusionState* state, const InkLineCall& call, int32_t* errorLine) {
  if (state == nullptr) return 1;
  if (call.out == nullptr || call.levels == nullptr || errorLine == nullptr) return 0;
  if (!RecordsUsable(call) || state->kernel == nullptr) return 1;
  const int32_t* tables[2];
  // The error pointer starts kErrorLineMargin entries into the line, which leaves room in front of
  // pixel 0.
  state->kernel(call.out, 0, static_cast<const uint8_t*>(call.levels), static_cast<const uint8_t*>(call.attributes),
                errorLine + kErrorLineMargin, RecordTables(call.records, tables), call.matrix, call.origin,
                &state->tables[0][0], call.x0, call.n, call.y);
  return 0;
}

int32_t StartPageHalftone(EngineHalftoneStage* stage, LineRandomState* generator) {
  if (stage == nullptr) return 1;
  DitherObject* object = stage->dither;
  if (object == nullptr || generator == nullptr) return 0;
  for (int32_t i = 0; i < kMaxInks; ++i) {
    if (object->inkKinds[i] != kHalftoneDiffusion) continue;
    if (object->diffusion[i] == nullptr) break;
    FillRandomSigns(object->diffusion[i]->lines, generator, 0);
  }
  return 0;
}

} // namespace halftone
