// Engine module 9: the weave masks. StartJob groups and lays out the patterns and allocates
// their buffers; BuildPatterns fills them (MaskPatternBuild.cpp); the internal calls answer
// lookups and compose the job's work buffers.
#include "WeaveMasks.h"

#include <algorithm>

#include "EngineMemory.h"
#include "MaskState.h"
#include "ModuleDispatch.h"
#include "PositiveRemainder.h"
#include "WeaveCodes.h"
#include "WeaveResource.h"

namespace weave {

namespace mc = maskcode;

namespace {

// Upper limit in bytes for one block, 268435456; a request of exactly that size still passes the
// test in Allocate.
constexpr uint64_t kLargestBuffer = uint64_t{1} << 28;
// Duty reported by the dot info query for a row that has no duty array behind it.
constexpr int16_t kNoDuty = 127;

// Null before StartJob has attached a state and after EndJob has cleared it. It dereferences the
// slots pointer, so each caller tests engine->slots first.
WeaveMasksState* StateOf(EngineRecord* engine) { return static_cast<WeaveMasksState*>(engine->slots->masks); }

// Gets a zero-filled block of `count` elements and returns `failure` when the allocator has none.
// The size test comes first, so an oversized request leaves `block` untouched.
template <typename T>
uint32_t Allocate(const SystemRecord& system, T*& block, uint64_t count, uint32_t failure) {
  if (count * sizeof(T) > kLargestBuffer) return mc::kSizeTooLarge;
  // A count of zero still asks for one element, because AllocZeroed answers null for zero and that
  // would read as a memory failure here.
  block = NewZeroed<T>(system, static_cast<size_t>(std::max<uint64_t>(count, 1)));
  return block == nullptr ? failure : kOk;
}

// Records the size and reserves the data plus the optional per-row arrays. After a failure the
// blocks already made stay in `b`, where EndJob finds and frees them.
uint32_t AllocateBuffer(const SystemRecord& system, MaskBuffer& b, int64_t width, int64_t rows, bool duty, bool extra) {
  b.width = static_cast<int16_t>(width);
  b.rows = static_cast<int32_t>(rows);
  // Rounds the stored rows up to even: 5 rows take storage for 6 and 6 stay 6. Only the storage
  // grows; b.rows and the duty and extra arrays keep the true count.
  const uint64_t stored = static_cast<uint64_t>((rows + 1) & ~int64_t{1});
  if (uint32_t code = Allocate(system, b.data, stored * static_cast<uint64_t>(width), mc::kBufferMemory)) return code;
  if (duty) {
    if (uint32_t code = Allocate(system, b.duty, static_cast<uint64_t>(rows), mc::kBufferMemory)) return code;
  }
  if (extra) {
    if (uint32_t code = Allocate(system, b.extra, static_cast<uint64_t>(rows), mc::kBufferMemory)) return code;
  }
  return kOk;
}

// Value of row k of a run of `length` rows from `start` to `end`.
uint8_t RunValue(int64_t k, int64_t length, uint8_t start, uint8_t end) {
  // The division below needs a length above zero, which holds because ExpandRuns calls its fill
  // only while k is below the length.
  if (start == end) return start;
  // Splits the run evenly over the end - start + 1 values, with the cap catching the last row.
  // From 10 to 13 in 8 rows gives 10, 11, 11, 12, 12, 13, 13, 13: row 0 is 10 + 4 / 8 = 10, and
  // row 7 is 10 + 32 / 8 = 14, capped to 13.
  if (start < end) return static_cast<uint8_t>(std::min<int64_t>(end, start + ((k + 1) * (end - start + 1)) / length));
  // The falling case counts from the far end, which makes it the mirror image of the rising one:
  // 13 down to 10 in 8 rows gives 13, 13, 13, 12, 12, 11, 11, 10.
  return static_cast<uint8_t>(std::min<int64_t>(start, end + ((length - k) * (start - end + 1)) / length));
}

// Rows given as runs become a table: run i gives `lengthOf(i)` rows, each written by `fill`.
template <typename LengthOf, typename Fill>
uint32_t ExpandRuns(int64_t runCount, int32_t height, LengthOf lengthOf, Fill fill) {
  // The row counter carries on from run to run, so each run starts where the one before it
  // stopped.
  int64_t row = 0;
  for (int64_t i = 0; i < runCount && row < height; ++i) {
    const int64_t length = lengthOf(i);
    // A run that reaches past the height is cut off, but `fill` still gets its full length, so its
    // ramp keeps its slope and simply stops early. A length of zero or less adds no rows.
    for (int64_t k = 0; k < length && row < height; ++k, ++row) fill(i, row, k, length);
  }
  // Too many rows are tolerated, too few are an error, since the tail of the table would otherwise
  // stay zero.
  return row < height ? mc::kRunLength : kOk;
}

// Gives the descriptor its row table, either borrowed from the resource or expanded from runs into
// a block of its own. Types 101 and 102 read dots_a, the remaining row-table types read dots_b.
uint32_t MakeRowTable(const SystemRecord& system, MaskDescriptor& d) {
  const MaskPattern& p = *d.pattern;
  if (d.type == 101 || d.type == 102) {
    if (p.dots_a == nullptr) return mc::kNoRowData;
    if (p.dots_a->dot_mode == 0) {
      // Mode 0 holds a finished table, which is used in place. ownsRowTable stays 0, so
      // FreeBuffers leaves the table to the resource.
      d.rowTable = p.dots_a->triples;
      return d.rowTable == nullptr ? mc::kNoRowData : kOk;
    }
    if (uint32_t code = Allocate(system, d.rowTable, uint64_t(d.height) * 3, mc::kRowTableMemory)) return code;
    // Set right after the allocation, so that the error returns below still leave a table that
    // EndJob will free.
    d.ownsRowTable = 1;
    const DotSpan* spans = p.dots_a->entries;
    if (spans == nullptr) return mc::kNoRowData;
    uint8_t* t = d.rowTable;
    return ExpandRuns(
        p.dots_a->entry_count, d.height, [spans](int64_t i) { return int64_t{spans[i].dot_span}; },
        [spans, t](int64_t i, int64_t row, int64_t k, int64_t length) {
          const uint8_t* b = spans[i].bytes; // phase key, start, end, invert
          // Only the first byte ramps along the span; the other two repeat on each of its rows.
          // The table order also differs from the span's: bytes 1 and 2 become column 0, byte 0
          // becomes column 1 and byte 3 becomes column 2.
          t[row * 3] = RunValue(k, length, b[1], b[2]);
          t[row * 3 + 1] = b[0];
          t[row * 3 + 2] = b[3];
        });
  }
  if (p.dots_b == nullptr) return mc::kNoRowData;
  if (p.dots_b->dot_mode == 0) {
    d.rowTable = p.dots_b->doubles;
    return d.rowTable == nullptr ? mc::kNoRowData : kOk;
  }
  if (uint32_t code = Allocate(system, d.rowTable, uint64_t(d.height) * 2, mc::kRowTableMemory)) return code;
  d.ownsRowTable = 1;
  // The two run lists fill alternate bytes of the same rows, runs_1 byte 0 and runs_2 byte 1. They
  // may be split differently, but each must cover the full height by itself.
  for (int half = 0; half < 2; ++half) {
    const DotRun* list = half == 0 ? p.dots_b->runs_1 : p.dots_b->runs_2;
    const int32_t count = half == 0 ? p.dots_b->run_count_1 : p.dots_b->run_count_2;
    if (list == nullptr) return mc::kNoRowData;
    uint8_t* t = d.rowTable;
    if (uint32_t code = ExpandRuns(
            count, d.height, [list](int64_t i) { return int64_t{list[i].value}; },
            [list, t, half](int64_t i, int64_t row, int64_t k, int64_t length) {
              t[row * 2 + half] = RunValue(k, length, list[i].byte_1, list[i].byte_2);
            })) {
      return code;
    }
  }
  return kOk;
}

// Checks one pattern, finds its data item and gives it a buffer. StartJob must have set
// hasKind1Or2 and twoBits before, because they decide on duty arrays and on sharing. The
// descriptor and buffer arrive zeroed, so fields not set here read as 0 or null.
uint32_t MakePattern(WeaveMasksState& s, const MaskPattern& p, MaskDescriptor& d, MaskBuffer& b) {
  EngineRecord* engine = s.engine;
  const SystemRecord& system = *engine->system;
  d.pattern = &p;
  d.type = p.pattern_type;
  d.doubled = p.doubled_flag == 1 ? 1 : 0;
  d.width = p.mask_width;
  d.height = p.mask_height;
  d.key1 = p.data_key_1;
  d.key2 = p.data_key_2;
  if (d.width < 1) return mc::kWidth;
  if (d.height < 1) return mc::kHeight;
  // A doubled pattern needs twice its height: height 40 gives 80 buffer rows. The sum is done in
  // 64 bits so the limit below can be tested before narrowing, while d.height keeps the single
  // height.
  const int64_t rows = int64_t{d.height} * (d.doubled ? 2 : 1);
  if (rows > INT32_MAX) return mc::kSizeTooLarge;
  const auto* data = static_cast<const MaskPatternData*>(FindItem(engine, kItemMaskData, d.key1, d.key2));
  d.data = data;
  switch (d.type) {
    case 101:
    case 102:
      if (data == nullptr) return mc::kNoData1;
      // Either payload type serves either pattern type here, so a 101 pattern may use a 102
      // payload and the reverse.
      if ((data->payload_type != 101 && data->payload_type != 102) || data->record == nullptr) return mc::kDataType;
      d.hasDuty = s.hasKind1Or2;
      break;
    case 201:
    case 202:
      if (data == nullptr) return mc::kNoData2;
      if (data->payload_type != 201 || data->record == nullptr) return mc::kDataType;
      d.hasDuty = s.hasKind1Or2;
      break;
    case 301: {
      if (data == nullptr) return mc::kNoData3;
      if (data->payload_type != 301 || data->record == nullptr) return mc::kDataType;
      const auto& planes = *static_cast<const MaskDataPlanes*>(data->record);
      // For planes the data's own flags decide on duty and extra, not the presence of other groups
      // as in the cases above.
      d.hasDuty = (planes.data_flags & 1) != 0 ? 1 : 0;
      d.hasExtra = (planes.data_flags & 2) != 0 ? 1 : 0;
      // The plane can serve as the buffer itself only if it already has the buffer's exact shape.
      // Rows must be even because an owned buffer would have storage for a rounded-up row, which a
      // borrowed plane does not promise.
      const bool share = planes.rows == d.width && planes.columns == rows && !s.twoBits && rows % 2 == 0 && !d.doubled;
      if (share) {
        b.width = d.width;
        b.rows = static_cast<int32_t>(rows);
        b.data = planes.plane;
        // Keeps EndJob from freeing the resource's plane and marks the buffer as one that needs no
        // filling. The duty and extra arrays below are still allocated and owned.
        d.ownsData = 0;
        if (d.hasDuty) {
          if (uint32_t code = Allocate(system, b.duty, static_cast<uint64_t>(rows), mc::kBufferMemory)) return code;
        }
        if (d.hasExtra) {
          if (uint32_t code = Allocate(system, b.extra, static_cast<uint64_t>(rows), mc::kBufferMemory)) return code;
        }
        return kOk;
      }
      break;
    }
    default: return mc::kBadType;
  }
  if (d.type != 301) {
    if (uint32_t code = MakeRowTable(system, d)) return code;
  }
  // Set before the allocation, so a buffer left half made by a failure is still released.
  d.ownsData = 1;
  return AllocateBuffer(system, b, d.width, rows, d.hasDuty, d.hasExtra);
}

// With a count of zero the pointers stay null; the buffer query recognises such a group by that
// and answers with the empty list.
uint32_t AllocateGroup(const SystemRecord& system, MaskGroupState& g, uint16_t count) {
  g.count = count;
  g.list.count = count;
  if (count == 0) return kOk;
  if (uint32_t code = Allocate(system, g.descriptors, count, mc::kGroupMemory)) return code;
  return Allocate(system, g.list.buffers, count, mc::kGroupMemory);
}

// Decides where each pattern's rows are found. Group 0 patterns stay in their own buffers, while
// groups 1 and 3 are stacked in one composite, added as the last buffer of group 0. It reads
// widths and rows set by MakePattern, so it must run after all patterns are made.
uint32_t LayOut(WeaveMasksState& s) {
  const SystemRecord& system = *s.engine->system;
  MaskGroupState& g0 = s.groups[0];
  MaskGroupState& g1 = s.groups[1];
  MaskGroupState& g3 = s.groups[3];
  if (uint32_t code = Allocate(system, g0.layout, g0.count, mc::kLayoutMemory)) return code;
  for (uint16_t i = 0; i < s.kind0Count; ++i) {
    const MaskBuffer& b = g0.list.buffers[i];
    g0.layout[i] = MaskLayoutEntry{i, static_cast<uint16_t>(b.width), static_cast<uint16_t>(b.width), b.rows, {0, 0, 0}};
  }
  if (!s.hasKind1) return kOk;
  int16_t widest = 0;
  for (uint16_t i = 0; i < g1.count; ++i) widest = std::max(widest, g1.descriptors[i].width);
  for (uint16_t i = 0; i < g1.count; ++i) {
    // Widths 8, 16 and 32 pass together; 12 beside 32 fails, as 32 % 12 is 8. MakePattern has
    // already refused widths below 1, so the divisor is not zero.
    if (widest % g1.descriptors[i].width != 0) return mc::kWidthDivides;
  }
  // At least as wide as the fixed pair, whose rows share the composite.
  s.compositeWidth = std::max(widest, kFixedPairWidth);
  // With a kind-2 group each pattern takes three blocks of rows, one per variant; without one it
  // takes a single block.
  const int64_t copies = s.hasKind2 ? 3 : 1;
  int64_t first = 0;
  auto place = [&](MaskLayoutEntry& e, uint16_t width, int32_t rows) {
    e = MaskLayoutEntry{s.kind0Count, width, static_cast<uint16_t>(s.compositeWidth), rows, {0, 0, 0}};
    // Example with kind 2 and patterns of 10 and 6 rows: the first starts at 0, 10, 20, the second
    // at 30, 36, 42, and the pair at 48, 49, 50 and 51, 52, 53, for a total of 54. Without kind 2
    // all three starts are equal, so any variant leads to the same rows.
    for (int v = 0; v < 3; ++v) e.first[v] = static_cast<int32_t>(first + (s.hasKind2 ? v * int64_t{rows} : 0));
    first += copies * rows;
    // Leaves room for doubling the total below without passing the range of a 32-bit row number.
    return first <= INT32_MAX / 4;
  };
  if (uint32_t code = Allocate(system, g1.layout, g1.count, mc::kLayoutMemory)) return code;
  for (uint16_t i = 0; i < g1.count; ++i) {
    if (!place(g1.layout[i], static_cast<uint16_t>(g1.descriptors[i].width), g1.list.buffers[i].rows)) return mc::kSizeTooLarge;
  }
  if (uint32_t code = Allocate(system, g3.layout, g3.count, mc::kLayoutMemory)) return code;
  for (uint16_t i = 0; i < g3.count; ++i) {
    if (!place(g3.layout[i], static_cast<uint16_t>(kFixedPairWidth), 1)) return mc::kSizeTooLarge;
  }
  if (first < 1) return mc::kEmptyComposite;
  s.compositeHalfRows = static_cast<int32_t>(first);
  // The extra slot behind the kind-0 patterns, reserved by StartJob when there is a kind-1 group.
  MaskDescriptor& composite = g0.descriptors[s.kind0Count];
  composite.type = kCompositeType;
  composite.width = s.compositeWidth;
  composite.height = s.compositeHalfRows;
  composite.ownsData = 1;
  g0.layout[s.kind0Count] = MaskLayoutEntry{s.kind0Count, static_cast<uint16_t>(s.compositeWidth),
                                            static_cast<uint16_t>(s.compositeWidth), s.compositeHalfRows, {0, 0, 0}};
  // The buffer holds twice the rows laid out, 108 for the 54 of the example. All layout entries,
  // the composite's own included, point into the first half.
  return AllocateBuffer(system, g0.list.buffers[s.kind0Count], s.compositeWidth, 2 * first, false, false);
}

// Builds the job's state in dependent steps: work buffers, choice of groups, patterns, then the
// layout. It only reserves memory; the pattern bytes are written later by BuildPatterns.
uint32_t StartJob(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr || engine->system == nullptr) return mc::kStartNoSlot;
  const SystemRecord& system = *engine->system;
  if (engine->slots->masks == nullptr) {
    auto* made = NewZeroed<WeaveMasksState>(system);
    if (made == nullptr) return mc::kStateMemory;
    // Attached to the slot before anything else is allocated, so EndJob can release whatever
    // exists if a later step fails.
    engine->slots->masks = made;
  }
  WeaveMasksState& s = *StateOf(engine);
  s.engine = engine;
  const uint8_t limit = engine->common != nullptr ? engine->common->maskLimitFlag : 0;
  if (limit > 1) return mc::kMaskLimitFlag;
  if (limit == 1) {
    s.tile = FindItemAs<MaskTileRecord>(engine, kItemMaskTile);
    if (s.tile == nullptr) return mc::kNoTile;
    if (s.tile->tile_count < 1) return mc::kNoTiles;
    if (s.tile->tile_width < 1) return mc::kTileWidth;
    if (s.tile->tile_rows < 1) return mc::kTileRows;
    s.work.count = static_cast<uint16_t>(s.tile->tile_count);
    if (uint32_t code = Allocate(system, s.work.buffers, s.work.count, mc::kWorkMemory)) return code;
    for (uint16_t i = 0; i < s.work.count; ++i) {
      if (uint32_t code = AllocateBuffer(system, s.work.buffers[i], s.tile->tile_width, s.tile->tile_rows, false, false)) return code;
      // Storage is reserved at full tile size, but the buffers start out with no rows. Reads and
      // writes of work rows are refused until SetWorkRows opens them.
      s.work.buffers[i].width = 0;
      s.work.buffers[i].rows = 0;
    }
  }
  s.table = FindItemAs<MaskPatternTable>(engine, kItemMaskPatterns);
  // A job without patterns is valid: it has no groups, yet keeps any work buffers made above.
  if (s.table == nullptr || s.table->groups == nullptr) return kOk;
  for (uint8_t i = 0; i < s.table->group_count; ++i) {
    const MaskGroup& group = s.table->groups[i];
    if (group.group_kind > 2) return mc::kGroupKind;
    if (group.pattern_count == 0 || group.patterns == nullptr) continue;
    // The first non-empty group of each kind is used and later ones of that kind are ignored.
    if (s.source[group.group_kind] == nullptr) s.source[group.group_kind] = &group;
  }
  if (s.source[0] == nullptr) return kOk;
  s.hasKind1 = s.source[1] != nullptr;
  s.hasKind2 = s.source[2] != nullptr;
  s.hasKind1Or2 = s.hasKind1 || s.hasKind2;
  // Variants and the fixed pair live in the composite, which only a kind-1 group makes.
  if (s.hasKind2 && !s.hasKind1) return mc::kNoComposite;
  const auto* mode = FindItemAs<PrintModeRecord>(engine, kItemPrintMode);
  if (mode == nullptr) return mc::kNoPrintMode;
  s.twoBits = mode->bit_length >= 2 ? 1 : 0;
  s.kind0Count = s.source[0]->pattern_count;
  // One more entry than there are patterns when a kind-1 group exists, for the composite that
  // LayOut fills in.
  if (uint32_t code = AllocateGroup(system, s.groups[0], static_cast<uint16_t>(s.kind0Count + (s.hasKind1 ? 1 : 0)))) return code;
  for (int k = 1; k < 3; ++k) {
    if (uint32_t code = AllocateGroup(system, s.groups[k], s.source[k] != nullptr ? s.source[k]->pattern_count : 0)) return code;
  }
  if (uint32_t code = AllocateGroup(system, s.groups[3], s.hasKind1Or2 ? 2 : 0)) return code;
  // Runs only after the kind flags and twoBits are known, as MakePattern depends on them.
  for (int k = 0; k < 3; ++k) {
    for (uint16_t i = 0; s.source[k] != nullptr && i < s.source[k]->pattern_count; ++i) {
      MaskGroupState& g = s.groups[k];
      if (uint32_t code = MakePattern(s, s.source[k]->patterns[i], g.descriptors[i], g.list.buffers[i])) return code;
    }
  }
  for (uint16_t i = 0; i < s.groups[3].count; ++i) {
    s.groups[3].descriptors[i] = MaskDescriptor{};
    s.groups[3].descriptors[i].type = kFixedPairType;
    s.groups[3].descriptors[i].width = kFixedPairWidth;
    s.groups[3].descriptors[i].height = 1;
    s.groups[3].descriptors[i].ownsData = 1;
    if (uint32_t code = AllocateBuffer(system, s.groups[3].list.buffers[i], kFixedPairWidth, 1, false, false)) return code;
  }
  return LayOut(s);
}

// Frees a group's contents but not its arrays. It needs the descriptors to tell owned blocks from
// borrowed ones, so it must run before they are freed.
void FreeBuffers(const SystemRecord& system, MaskGroupState& g) {
  for (uint16_t i = 0; i < g.count; ++i) {
    MaskBuffer& b = g.list.buffers[i];
    if (g.descriptors[i].ownsData) FreeBlock(system, b.data);
    FreeBlock(system, b.duty);
    FreeBlock(system, b.extra);
    if (g.descriptors[i].ownsRowTable) FreeBlock(system, g.descriptors[i].rowTable);
  }
}

// Also cleans up after a StartJob that stopped halfway: missing arrays are skipped and null blocks
// ignored. Lists handed out by the buffer query are no longer valid afterwards.
uint32_t EndJob(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr || engine->system == nullptr) return mc::kEndNoSlot;
  WeaveMasksState* s = StateOf(engine);
  if (s == nullptr) return kOk;
  const SystemRecord& system = *engine->system;
  for (MaskGroupState& g : s->groups) {
    if (g.descriptors != nullptr && g.list.buffers != nullptr) FreeBuffers(system, g);
    FreeBlock(system, g.descriptors);
    FreeBlock(system, g.list.buffers);
    FreeBlock(system, g.layout);
  }
  // Work buffers are made without duty or extra arrays, so the data is all they own.
  for (uint16_t i = 0; s->work.buffers != nullptr && i < s->work.count; ++i) FreeBlock(system, s->work.buffers[i].data);
  FreeBlock(system, s->work.buffers);
  FreeBlock(system, s);
  // Lets a second call find no state and return without freeing anything twice.
  engine->slots->masks = nullptr;
  return kOk;
}

// Closes the work buffers for the new page by setting their size to zero. The storage stays, and
// SetWorkRows must run again before any row can be filled.
uint32_t StartPage(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return mc::kPageNoSlot;
  WeaveMasksState* s = StateOf(engine);
  if (s == nullptr) return kOk;
  for (uint16_t i = 0; i < s->work.count; ++i) {
    s->work.buffers[i].width = 0;
    s->work.buffers[i].rows = 0;
  }
  return kOk;
}

// ---- rows -----------------------------------------------------------------------------------

struct RowView {
  // Points at the first byte of the row; the shift is not included but applied by ByteOf.
  const uint8_t* data;
  int32_t width;
  int32_t shift;
  // With `row`, the place the bytes really come from: a work buffer, or a group 0 buffer that may
  // be the composite.
  uint16_t buffer;
  int32_t row;
  const MaskBuffer* owner; // the buffer whose duty values the row has, when any
  int32_t ownerRow;
};

// Turns a reference into a row of bytes. Work rows must lie in the open range, whereas pattern
// rows wrap around the pattern's height.
uint32_t Resolve(const WeaveMasksState& s, const PatternRef& ref, RowView& view) {
  if (ref.source == 1) {
    if (ref.index >= s.work.count) return mc::kRefWorkIndex;
    const MaskBuffer& b = s.work.buffers[ref.index];
    if (ref.row < 0 || ref.row >= b.rows) return mc::kRefWorkRow;
    view = RowView{b.data + int64_t{ref.row} * b.width, b.width, ref.shift, ref.index, ref.row, nullptr, 0};
    return kOk;
  }
  if (ref.source != 0) return mc::kRefSource;
  if (ref.group > 3) return mc::kRefGroup;
  if (ref.variant > 2) return mc::kRefVariant;
  const MaskGroupState& g = s.groups[ref.group];
  // Group 2 never gets a layout, so a reference to it ends here; its variants are reached through
  // group 1 or 3 and the variant number.
  if (g.layout == nullptr || ref.index >= g.count) return mc::kRefIndex;
  const MaskLayoutEntry& e = g.layout[ref.index];
  // Also keeps a zero divisor away from the two remainders, the row's here and the byte's in
  // ByteOf.
  if (e.rows < 1 || e.width < 1) return mc::kRefEmpty;
  const int32_t within = PositiveRemainder(ref.row, e.rows);
  // In the layout example, row 8 of the 6-row pattern wraps to 2; variant 2 starts at 42, so
  // composite row 44 is read.
  const int64_t row = int64_t{within} + e.first[ref.variant];
  const MaskBuffer& b = s.groups[0].list.buffers[e.buffer];
  if (row >= b.rows) return mc::kRefEmpty;
  // The composite has no duty or extra arrays, so a group 1 row takes those values from the
  // pattern's own buffer, at the row within the pattern. Group 3 has none to offer.
  const MaskBuffer* owner = ref.group == 0 ? &b : ref.group == 1 ? &g.list.buffers[ref.index] : nullptr;
  view = RowView{b.data + row * e.stride, e.width, ref.shift, e.buffer, static_cast<int32_t>(row), owner,
                 ref.group == 0 ? static_cast<int32_t>(row) : within};
  return kOk;
}

// Wraps at the source's own width, so a narrow pattern repeats across a wider work row. With width
// 8 and shift 3, byte 6 reads 9 % 8 = byte 1.
uint8_t ByteOf(const RowView& v, int64_t i) { return v.data[PositiveRemainder(i + v.shift, v.width)]; }

// Composes one work row for both fill calls; `badOperation` lets each report an unknown operation
// with its own code. The target must be inside the range opened by SetWorkRows.
uint32_t WriteRow(WeaveMasksState& s, uint16_t buffer, int32_t row, uint8_t operation, const PatternRef& a,
                  const PatternRef& b, uint32_t badOperation) {
  if (buffer >= s.work.count) return mc::kRowBuffer;
  MaskBuffer& w = s.work.buffers[buffer];
  if (row < 0 || row >= w.rows) return mc::kRowRow;
  uint8_t* out = w.data + int64_t{row} * w.width;
  switch (operation) {
    // Keeps the row as it is, which means zeros if nothing was written since SetWorkRows.
    case kMaskLeave: return kOk;
    case kMaskAllSet: std::fill(out, out + w.width, uint8_t{0xFF}); return kOk;
    case kMaskAllClear: std::fill(out, out + w.width, uint8_t{0}); return kOk;
    case kMaskCopy: {
      RowView va{};
      if (uint32_t code = Resolve(s, a, va)) return code;
      for (int32_t i = 0; i < w.width; ++i) out[i] = ByteOf(va, i);
      return kOk;
    }
    case kMaskAnd: {
      // Both operands are resolved before the first byte is written, so a bad reference leaves the
      // row unchanged. The target row may itself be an operand with shift 0, since byte i is then
      // read just before it is replaced.
      RowView va{}, vb{};
      if (uint32_t code = Resolve(s, a, va)) return code;
      if (uint32_t code = Resolve(s, b, vb)) return code;
      for (int32_t i = 0; i < w.width; ++i) out[i] = ByteOf(va, i) & ByteOf(vb, i);
      return kOk;
    }
    default: return badOperation;
  }
}

// The type behind `out` depends on the query id and cannot be checked here, so the caller must
// pass a matching one.
uint32_t Query(EngineRecord* engine, void* in, void* out) {
  if (engine->slots == nullptr) return mc::kQueryNoSlot;
  if (in == nullptr) return mc::kQueryNoIn;
  if (out == nullptr) return mc::kQueryNoOut;
  const auto& q = *static_cast<const MaskQueryRequest*>(in);
  WeaveMasksState* sp = StateOf(engine);
  switch (q.id) {
    case kMaskQueryBuffers: {
      const auto* selector = static_cast<const MaskListSelector*>(q.record);
      if (selector == nullptr) return mc::kQueryNoRecord;
      if (selector->source > 1) return mc::kQuerySource;
      if (selector->group > 3) return mc::kQueryGroup;
      const MaskBufferList* list = nullptr;
      // Hands out the engine's own list, not a copy. Without a state the answer is a null pointer;
      // a group that was never made gives the empty list instead, so its count can still be read.
      if (sp != nullptr) list = selector->source == 1 ? &sp->work : sp->groups[selector->group].list.buffers != nullptr
                                                                      ? &sp->groups[selector->group].list
                                                                      : &sp->empty;
      *static_cast<const MaskBufferList**>(out) = list;
      return kOk;
    }
    case kMaskQueryWidest: {
      int16_t widest = 0;
      // The tile width wins when there are work buffers, even if some pattern is wider. Otherwise
      // the widest group 0 buffer counts, the composite among them.
      if (sp != nullptr && sp->tile != nullptr) widest = sp->tile->tile_width;
      else if (sp != nullptr) {
        for (uint16_t i = 0; i < sp->groups[0].count; ++i) widest = std::max(widest, sp->groups[0].list.buffers[i].width);
      }
      *static_cast<int16_t*>(out) = widest;
      return kOk;
    }
    case kMaskQueryMostRows: {
      int32_t most = 0;
      // The composite counts with both halves, so the layout example answers 108 and not 54.
      for (uint16_t i = 0; sp != nullptr && i < sp->groups[0].count; ++i) most = std::max(most, sp->groups[0].list.buffers[i].rows);
      *static_cast<int32_t*>(out) = most;
      return kOk;
    }
    case kMaskQueryDotInfo: {
      const auto* ref = static_cast<const PatternRef*>(q.record);
      if (ref == nullptr) return mc::kQueryNoRecord;
      if (sp == nullptr) return mc::kRefIndex;
      RowView v{};
      if (uint32_t code = Resolve(*sp, *ref, v)) return code;
      auto& info = *static_cast<MaskDotInfo*>(out);
      // Written only once the reference has resolved, so a failed lookup leaves the caller's
      // record alone. Work rows, group 3 rows and the composite addressed directly keep these
      // defaults.
      info = MaskDotInfo{kNoDuty, 0, v.buffer, v.row};
      if (ref->source == 0 && v.owner != nullptr) {
        if (v.owner->duty != nullptr) info.duty = v.owner->duty[v.ownerRow];
        if (v.owner->extra != nullptr) info.extra = v.owner->extra[v.ownerRow];
      }
      return kOk;
    }
    case kMaskQueryGroup0Count:
      *static_cast<int16_t*>(out) = sp != nullptr ? static_cast<int16_t>(sp->groups[0].count) : 0;
      return kOk;
    default: return mc::kQueryId;
  }
}

// Must follow StartJob. An empty group 0 means that no pattern group was made at all, so there is
// nothing to build.
uint32_t BuildPatterns(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return mc::kBuildNoSlot;
  WeaveMasksState* s = StateOf(engine);
  return s == nullptr || s->groups[0].count == 0 ? kOk : BuildMaskPatterns(*s);
}

// Opens the same number of rows in every work buffer and clears them. The range test against the
// tile keeps this within the storage from StartJob, so nothing is reallocated.
uint32_t SetWorkRows(EngineRecord* engine, void* in, void*) {
  if (engine->slots == nullptr) return mc::kRowsNoSlot;
  if (in == nullptr) return mc::kRowsNoIn;
  WeaveMasksState* s = StateOf(engine);
  if (s == nullptr || s->tile == nullptr) return mc::kRowsNoBuffers;
  const int32_t rows = *static_cast<const int32_t*>(in);
  if (rows < 1 || rows > s->tile->tile_rows) return mc::kRowsRange;
  for (uint16_t i = 0; i < s->work.count; ++i) {
    MaskBuffer& b = s->work.buffers[i];
    b.width = s->tile->tile_width;
    b.rows = rows;
    std::fill(b.data, b.data + int64_t{rows} * b.width, uint8_t{0});
  }
  return kOk;
}

// Applies one operation per open row, so the array needs at least that many entries. Rows are done
// in order and a later one may refer to an earlier one's result. An error stops the loop with the
// rows before it already written; with no open rows nothing happens.
uint32_t FillWorkBuffer(EngineRecord* engine, void* in, void*) {
  if (engine->slots == nullptr) return mc::kFillNoSlot;
  if (in == nullptr) return mc::kFillNoIn;
  WeaveMasksState* s = StateOf(engine);
  const auto& fill = *static_cast<const WorkBufferFill*>(in);
  if (fill.operations == nullptr) return mc::kFillNoOperations;
  if (s == nullptr || fill.buffer >= s->work.count) return mc::kFillBuffer;
  for (int32_t row = 0; row < s->work.buffers[fill.buffer].rows; ++row) {
    const WorkOperation& op = fill.operations[row];
    if (uint32_t code = WriteRow(*s, fill.buffer, row, op.operation, op.a, op.b, mc::kFillOperation)) return code;
  }
  return kOk;
}

// The single-row form of FillWorkBuffer; the other rows keep their content.
uint32_t FillWorkRow(EngineRecord* engine, void* in, void*) {
  if (engine->slots == nullptr) return mc::kRowNoSlot;
  if (in == nullptr) return mc::kRowNoIn;
  WeaveMasksState* s = StateOf(engine);
  if (s == nullptr) return mc::kRowBuffer;
  const auto& fill = *static_cast<const WorkRowFill*>(in);
  return WriteRow(*s, fill.buffer, fill.row, fill.operation, fill.a, fill.b, mc::kRowOperation);
}

// The second list must stay in the order of MasksCall, 0 to 4. EndJob stands in two places of the
// first list and may run twice, as it returns early once the slot is empty.
constexpr ModuleTables<5> kTables = {
    {nullptr, StartJob, StartPage, nullptr, EndJob, nullptr, EndJob},
    {Query, BuildPatterns, SetWorkRows, FillWorkBuffer, FillWorkRow},
};

} // namespace

// The only function here visible outside; all the others are reached through the tables.
uint32_t WeaveMasksEntry(uint32_t call, EngineRecord* engine, void* in, void* out) {
  return Dispatch(kModuleMasks, kTables, call, engine, in, out);
}

} // namespace weave
