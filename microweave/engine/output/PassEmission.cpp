// Engine module 6, source part 2: pass emission. Builds the raster block of the row the
// selection chose: one output line per nozzle, gathered into the printer's bit layout for the
// pass's column phase, masked, cut to the columns that hold dots and PackBits-packed.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "EngineMemory.h"
#include "ModuleDispatch.h"
#include "PassOutput.h"
#include "PositiveRemainder.h"
#include "RasterCommandWriter.h"
#include "WeaveCodec.h"
#include "WeaveCodes.h"
#include "WeaveResource.h"

namespace weave {

namespace oc = outcode;

namespace {

constexpr uint32_t kPartBase = 0x62000;
// A row without data still sends two zero bytes per nozzle. Two is also the smallest width
// RoundUpEven returns, so the line buffers sized in StartJob have room for it.
constexpr uint32_t kBlankBytesPerLine = 2;
// Every buffer the emission sizes from item values stays below this.
constexpr uint64_t kLargestBuffer = uint64_t{1} << 30;

// Rounds up to an even byte count with a floor of 2: 5 gives 6, and 0 gives 2.
int64_t RoundUpEven(int64_t v) { return std::max<int64_t>((v + 1) & ~int64_t{1}, 2); }

// Refuses a block above kLargestBuffer before asking for memory, and turns a count of 0 into one
// element, so a null result means failure and not an empty request. `failure` is the code reported
// when memory runs out, which lets each call site name its own buffer.
template <typename T>
uint32_t Allocate(EngineRecord* engine, T*& block, uint64_t count, uint32_t failure) {
  if (count * sizeof(T) > kLargestBuffer) return oc::kEmSizeTooLarge;
  block = NewZeroed<T>(*engine->system, static_cast<size_t>(std::max<uint64_t>(count, 1)));
  return block == nullptr ? failure : kOk;
}

// Sizes and allocates everything the job's rows write into, so that EmitRow needs no memory of its
// own here. Blocks are stored in the state as soon as they exist; an early error return therefore
// leaves them where EndJob finds and frees them. A silent job returns before any allocation, which
// is why StartPage and EmitRow test Silent before they demand a layout.
uint32_t StartJob(EngineRecord* engine, void* in, void*) {
  if (engine->slots == nullptr) return oc::kEmStartNoSlot;
  if (in == nullptr) return oc::kEmStartNoArgs;
  PassOutputState* sp = PassOutputOf(engine);
  if (sp == nullptr) return oc::kEmStartNoState;
  if (Silent(engine)) return kOk;
  PassOutputState& s = *sp;
  const auto& geometry = *static_cast<const PageGeometry*>(in);
  if (geometry.lineBytes < 1) return oc::kEmStartLineBytes;
  if (s.printMode == nullptr) return oc::kEmNoPrintMode;
  const PrintModeRecord& mode = *s.printMode;
  if (uint32_t code = Allocate(engine, s.block, 1, oc::kEmBlockMemory)) return code;
  if (uint32_t code = Allocate(engine, s.extent, 1, oc::kEmExtentMemory)) return code;
  if (uint32_t code = Allocate(engine, s.layout, 1, oc::kEmLayoutMemory)) return code;
  s.record.raster_block = s.block;
  s.positionOption = FindItemAs<PositionOptionRecord>(engine, kItemPositionOption);
  if (s.positionOption == nullptr) return oc::kEmNoPositionOption;
  EmissionLayout& L = *s.layout;
  // Number of source bytes gathered into one output byte. The integer division yields 0 when the
  // print mode's x_resolution exceeds resolution_1, and that is rejected because x is a divisor
  // from here on.
  L.x = mode.resolution_1 / mode.x_resolution;
  if (L.x < 1) return oc::kEmRatio;
  L.phases = mode.pass_value;
  L.bits = mode.bit_length;
  if (L.bits < 1 || L.bits > 8) return oc::kEmBitLength;
  const int64_t tables = int64_t{L.phases} * L.x;
  // Rejects a phase count of zero or less. Each table has 256 two-byte entries, hence the 512.
  if (tables * 512 <= 0) return oc::kEmTableSize;
  if (uint32_t code = Allocate(engine, L.gatherTables, static_cast<uint64_t>(tables), oc::kEmTablePointerMemory)) return code;
  if (uint32_t code = Allocate(engine, L.gatherStore, static_cast<uint64_t>(tables) * 256, oc::kEmTableMemory)) return code;
  // All tables share one store, so only the store and the pointer array have to be freed. Phase j
  // finds its x tables from index j * x on.
  for (int64_t t = 0; t < tables; ++t) L.gatherTables[t] = L.gatherStore + t * 256;

  int16_t capacity = 0;
  MaskQueryRequest query{kMaskQueryWidest, nullptr};
  if (uint32_t code = WeaveMasksEntry(kMasksQuery, engine, &query, &capacity)) return code;
  // MaskOf compares each pattern's width with this capacity before it fills maskChain. With no
  // pattern the chain stays unallocated, and a masked nozzle then ends in an error.
  L.patternCapacity = std::max<int16_t>(capacity, 0);
  if (L.patternCapacity > 0) {
    if (uint32_t code = Allocate(engine, L.maskChain, static_cast<uint64_t>(L.patternCapacity), oc::kEmChainMemory)) return code;
  }
  L.lineBytes = geometry.lineBytes;
  // Output bytes for the widest line, plus one for the spill byte. With lineBytes 100 and x 2 this
  // is 50 + 1 = 51, rounded to 52.
  const int64_t columns = RoundUpEven((int64_t{L.lineBytes} + L.x - 1) / L.x + 1);
  const int64_t E = int64_t{L.bits} * L.bits * L.x;
  // Rounds the columns up to whole work units and adds one more unit. With 2 bits and x 2, E is 8,
  // and 52 columns give 8 * ((16 + 52 - 1) / 8) = 64, that is 56 plus 8.
  const int64_t capacityBytes = E * ((2 * E + columns - 1) / E);
  if (capacityBytes > INT32_MAX / 4) return oc::kEmSizeTooLarge;
  L.columns = static_cast<int32_t>(columns);
  L.workUnit = static_cast<int32_t>(E);
  L.lineCapacity = static_cast<int32_t>(capacityBytes);
  const auto lineCap = static_cast<uint64_t>(capacityBytes);
  // One line of slack behind the last: a line's gathering may write a byte or a work unit past
  // its own end before the next line's bytes replace it.
  const uint64_t lines = static_cast<uint64_t>(s.largestNozzles) + 1;
  EmissionExtent& x = *s.extent;
  // Packed buffers get twice the plain size, because PackBits makes data without repeats slightly
  // longer than its input.
  if (uint32_t code = Allocate(engine, x.blankPackedLine, 2 * lineCap, oc::kEmDoubleMemory)) return code;
  if (uint32_t code = Allocate(engine, x.zeroLine, lineCap, oc::kEmZeroLineMemory)) return code;
  if (uint32_t code = Allocate(engine, x.workUnit, static_cast<uint64_t>(E), oc::kEmWorkUnitMemory)) return code;
  if (uint32_t code = Allocate(engine, s.plainData, lineCap * lines + static_cast<uint64_t>(E), oc::kEmPlainMemory)) return code;
  if (uint32_t code = Allocate(engine, s.packedData, 2 * lineCap * lines, oc::kEmPackedMemory)) return code;
  s.plainCapacity = lineCap * lines;
  s.packedCapacity = 2 * lineCap * lines;
  return kOk;
}

// v moved s bits to the left (right when s < 0); bits moved past the word are gone, as on a
// wide enough register (the layout's shifts can reach past 31 bits).
uint32_t Shifted(uint32_t v, int64_t s) {
  if (s >= 32 || s <= -32) return 0;
  return s >= 0 ? v << s : v >> -s;
}

} // namespace

// Table j x X + k maps source byte k of a group of X bytes to its bits in the output byte of
// phase j, high byte first; the low byte is what spills into the next output byte.
void BuildGatherTables(EmissionLayout& L) {
  const int32_t N = L.phases, X = L.x, B = L.bits, R = L.leftoverDots;
  for (int32_t j = 0; j < N; ++j) {
    if (N == 1) {
      // With a single phase no dots are picked out; the byte only moves right by the leftover
      // dots. For B = 1, X = 1 and R = 3, 0xFF becomes 0x1FE0: 0x1F for this output byte and 0xE0
      // for the next.
      const int32_t c = B * (R / X);
      for (int32_t k = 0; k < X; ++k) {
        for (int v = 0; v < 256; ++v)
          L.gatherTables[k][v] = static_cast<uint16_t>(Shifted(static_cast<uint32_t>(v) << 8, -int64_t{c}));
      }
      continue;
    }
    // The source starts R dots after the aligned margin, so p is the first source dot whose page
    // position falls on phase j. For N = 2, R = 3 and j = 0, p is 1, as 3 + 1 is even.
    const int32_t p = R > 0 ? (N - R % N + j) % N : j;
    // Bits the output moves right to leave room for this phase's dots that lie before the source
    // starts. For X = 2, R = 3, B = 1 and j = 0 these are dots 0 and 2, so d is 2.
    const int32_t d = R > 0 ? B * (R / X + (j < R % X ? 1 : 0)) : 0;
    const int32_t stride = B * N;
    const int32_t outStep = B * N / X;
    int64_t bit = int64_t{B} * p;
    int64_t o = 0;
    for (int32_t k = 0; k < X; ++k) {
      uint16_t* table = L.gatherTables[int64_t{j} * X + k];
      // A stride wider than a byte can step over source byte k entirely. Its table is zeroed, and
      // `bit` stays put until the loop reaches the byte that holds it. For B = 1 and N = 16, phase
      // 10 with no leftover takes nothing from byte 0 and starts at bit 2 of byte 1.
      if (bit < 8 * int64_t{k} || bit > 8 * int64_t{k} + 7) {
        std::fill(table, table + 256, uint16_t{0});
        continue;
      }
      const int32_t h0 = static_cast<int32_t>(bit % 8);
      int32_t steps = 0;
      for (int32_t h = h0; h < 8; h += stride) ++steps;
      for (int v = 0; v < 256; ++v) {
        uint32_t entry = 0;
        uint32_t mask = (B == 2 ? 0xC0u : 0x80u) >> h0;
        int64_t oo = o;
        for (int32_t h = h0; h < 8; h += stride, oo += outStep, mask = Shifted(mask, -int64_t{stride})) {
          const uint32_t taken = static_cast<uint32_t>(v) & mask;
          // Moves the dot from source bit h to output bit oo, both counted from the high end; a
          // negative distance moves it right.
          entry |= Shifted(taken, h - oo);
        }
        // Placing the entry in the high byte before shifting by d keeps the bits pushed out of the
        // output byte; they land in the low byte. An entry of 0xFF with d = 2 becomes 0x3FC0.
        table[v] = static_cast<uint16_t>(Shifted(entry << 8, -int64_t{d}));
      }
      // `bit` and `o` carry over into the next source byte, so the dots of all X bytes follow one
      // another in the output.
      bit += int64_t{steps} * stride;
      o += int64_t{steps} * outStep;
    }
  }
}

namespace {

// Splits the left offset into the parts the rows use and rebuilds the gather tables from them. It
// relies on the layout StartJob made and must run before the first row of a page.
uint32_t StartPage(EngineRecord* engine, void* in, void*) {
  if (in == nullptr) return oc::kEmPageNoArgs;
  if (engine->slots == nullptr) return oc::kEmPageNoSlot;
  PassOutputState* sp = PassOutputOf(engine);
  if (sp == nullptr) return oc::kEmPageNoState;
  if (Silent(engine)) return kOk;
  PassOutputState& s = *sp;
  if (s.printMode == nullptr) return oc::kEmPageNoPrintMode;
  if (s.layout == nullptr) return oc::kEmPageNoLayout;
  EmissionLayout& L = *s.layout;
  const auto& geometry = *static_cast<const PageGeometry*>(in);
  const int64_t left = std::max(geometry.leftOffset, 0);
  const int64_t unitDots = int64_t{L.workUnit} * 8 / L.bits;
  // The margin is cut into whole work units, whole bytes and leftover dots. With 1 bit and x 2 a
  // unit is 16 dots: an offset of 45 gives an aligned margin of 32, one margin byte and 5 leftover
  // dots. Negative offsets count as 0.
  L.alignedMargin = static_cast<int32_t>(left - left % unitDots);
  L.marginBytes = static_cast<int32_t>((left - L.alignedMargin) * L.bits / 8);
  L.leftoverDots = static_cast<int32_t>((left - L.alignedMargin) % (8 / L.bits));
  const int32_t r3 = s.printMode->resolution_3, r1 = s.printMode->resolution_1;
  // The reduced ratio converts dots of resolution_1 into the units of the block's x position in
  // DataBlock. Reducing it keeps the product there small.
  const int32_t g = std::gcd(r3, r1);
  L.ratioNumerator = g == 0 ? 1 : r3 / g;
  L.ratioDenominator = g == 0 ? 1 : r1 / g;
  BuildGatherTables(L);
  int32_t width = 0;
  ModuleQuery query{kBufferQueryLineWidth, nullptr};
  if (uint32_t code = LineBufferEntry(kBufferQuery, engine, &query, &width)) return code;
  // The buffers were sized from lineBytes at job start, so a wider line must not get through.
  if (width < 1 || width > L.lineBytes) return oc::kEmLineWidth;
  L.rasterWidth = width;
  const int64_t pageColumns = RoundUpEven((int64_t{width} + L.x + L.marginBytes - 1) / L.x);
  if (pageColumns > L.lineCapacity) return oc::kEmPageColumns;
  L.pageColumns = static_cast<int32_t>(pageColumns);
  return kOk;
}

// Frees the inner blocks before the layout and extent that hold their pointers, and clears the
// fields so that a second run does not free them again; kTables lists it twice. The position
// option was only looked up, so it is not freed.
uint32_t EndJob(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return oc::kEmEndNoSlot;
  PassOutputState* sp = PassOutputOf(engine);
  if (sp == nullptr) return oc::kEmEndNoState;
  PassOutputState& s = *sp;
  const SystemRecord& system = *engine->system;
  if (s.layout != nullptr) {
    FreeBlock(system, s.layout->gatherTables);
    FreeBlock(system, s.layout->gatherStore);
    FreeBlock(system, s.layout->maskChain);
  }
  if (s.extent != nullptr) {
    FreeBlock(system, s.extent->blankPackedLine);
    FreeBlock(system, s.extent->zeroLine);
    FreeBlock(system, s.extent->workUnit);
  }
  for (void* block : {static_cast<void*>(s.layout), static_cast<void*>(s.extent), static_cast<void*>(s.block),
                      static_cast<void*>(s.plainData), static_cast<void*>(s.packedData)}) {
    FreeBlock(system, block);
  }
  s.layout = nullptr;
  s.extent = nullptr;
  s.block = nullptr;
  s.record.raster_block = nullptr;
  s.plainData = s.packedData = nullptr;
  return kOk;
}

// ---- rows -----------------------------------------------------------------------------------

// The mask bytes a line is ANDed with, walked cyclically from the nozzle's byte position.
struct MaskCursor {
  const uint8_t* row = nullptr;   // null: every byte passes
  const uint16_t* chain = nullptr;
  uint16_t at = 0;

  uint8_t Current() const { return row == nullptr ? 0xFF : row[at]; }
  // Mask for the spill byte, which lands one output byte further on and so needs the following
  // mask byte.
  uint8_t Next() const { return row == nullptr ? 0xFF : row[chain[at]]; }
  void Advance() {
    if (row != nullptr) at = chain[at];
  }
};

// Works on one row through references into the job's state; EmitRow builds it anew for each row.
// `run` is the position option's `position`, passed to the codec as its run parameter.
struct RowEmission {
  EngineRecord* engine;
  PassOutputState& s;
  EmissionLayout& L;
  EmissionExtent& x;
  RasterBlock& block;
  PassRasterRecord& rec;
  int32_t run = 0;

  uint32_t Compress(const uint8_t* line, uint32_t size, uint8_t* to, uint32_t& written) {
    if (s.positionOption == nullptr) return oc::kEmCompressNoOption;
    written = 0;
    if (size == 0) return kOk;
    EncodeRequest request{kEncodePackBits, &run, size, line, to};
    return WeaveCodecEntry(kCodecEncode, engine, &request, &written);
  }

  uint32_t BlankBlock() {
    const PositionOptionRecord& option = *s.positionOption;
    const uint32_t lines = static_cast<uint32_t>(std::max(rec.print_count, 0));
    block.bytes_per_line = kBlankBytesPerLine;
    block.x_position = 0;
    block.line_count = lines;
    block.bit_length = static_cast<uint8_t>(L.bits);
    // A run parameter of 0 makes the codec copy: such data marked packed would be read as
    // PackBits by the printer, so the block goes plain.
    block.packed = option.position_enable == 1 && option.position_step == 0 && run != 0 ? 1 : 0;
    block.plain_size = lines * kBlankBytesPerLine;
    std::memset(s.plainData, 0, block.plain_size);
    block.plain_data = s.plainData;
    block.packed_size = 0;
    block.packed_data = s.packedData;
    if (block.packed == 1) {
      uint32_t size = 0;
      if (uint32_t code = Compress(x.zeroLine, kBlankBytesPerLine, x.blankPackedLine, size)) return code;
      // All lines are equal, so the two zero bytes are packed once and copied for each nozzle.
      for (uint32_t n = 0; n < lines; ++n) std::memcpy(s.packedData + size_t{n} * size, x.blankPackedLine, size);
      block.packed_size = lines * size;
    }
    return kOk;
  }

  // Gathers `count` source bytes in groups of X into output bytes from `out` on; returns the
  // position of the last byte written.
  uint8_t* Gather(const uint8_t* src, int64_t count, uint8_t* out, MaskCursor& mask) const {
    const uint16_t* const* tables = L.gatherTables + int64_t{rec.phase_channel} * L.x;
    const int32_t X = L.x;
    if (X == 1 && mask.row == nullptr) {
      const uint16_t* t = tables[0];
      for (int64_t i = 0; i < count; ++i) {
        const uint16_t w = t[src[i]];
        out[i] |= static_cast<uint8_t>(w >> 8);
        out[i + 1] = static_cast<uint8_t>(w);
      }
      return out + count;
    }
    for (int64_t i = 0; i < count; i += X, ++out) {
      uint32_t w = 0;
      // The last group may be short; the absent source bytes simply contribute no dots.
      const int64_t group = std::min<int64_t>(X, count - i);
      for (int64_t k = 0; k < group; ++k) w |= tables[k][src[i + k]];
      out[0] |= static_cast<uint8_t>(w >> 8) & mask.Current();
      out[1] = static_cast<uint8_t>(w) & mask.Next();
      mask.Advance();
    }
    return out;
  }

  // Validates the nozzle's pattern reference and points the cursor into the pattern row, without
  // copying it.
  uint32_t MaskOf(int32_t n, MaskCursor& mask) {
    const MaskBufferList* list = s.passPattern;
    if (list == nullptr) return oc::kEmNoPatternRef;
    if (list->buffers == nullptr) return oc::kEmNoPatternBuffers;
    const PatternRef& ref = rec.mask_ref[n];
    if (ref.index >= list->count) return oc::kEmMaskIndex;
    const MaskBuffer& buffer = list->buffers[ref.index];
    if (buffer.width < 1) return oc::kEmPatternWidth;
    if (ref.row < 0 || ref.row >= buffer.rows || buffer.data == nullptr) return oc::kEmMaskRow;
    if (L.maskChain == nullptr) return oc::kEmNoChain;
    if (buffer.width > L.patternCapacity) return oc::kEmChainWidth;
    // Each entry names its successor and the last leads back to 0: width 3 gives 1, 2, 0.
    for (int16_t k = 0; k < buffer.width; ++k) L.maskChain[k] = static_cast<uint16_t>(k + 1 == buffer.width ? 0 : k + 1);
    mask.row = buffer.data + int64_t{ref.row} * buffer.width;
    mask.chain = L.maskChain;
    // A negative shift counts back from the row's end.
    mask.at = static_cast<uint16_t>(PositiveRemainder(int64_t{ref.shift} + x.startColumn, buffer.width));
    return kOk;
  }

  // blank: set when the nozzle does not print (the line is all zeros).
  uint32_t ConvertLine(int32_t n, uint8_t* out, bool& blank) {
    if (n < 0 || n >= rec.print_count) return oc::kEmNozzleRange;
    const uint8_t state = rec.nozzle_state[n];
    // A nozzle state alone is not enough: the nozzle's result byte must be 1 as well, otherwise
    // the line is zeroed and its source pointer is never read.
    const bool prints = (state == kNozzlePrints || state == kNozzleMasked) && rec.result_bytes[n] == 1;
    const auto bpl = static_cast<size_t>(x.bytesPerLine);
    blank = !prints;
    if (!prints) {
      std::memset(out, 0, bpl);
      return kOk;
    }
    MaskCursor mask;
    if (state == kNozzleMasked) {
      if (uint32_t code = MaskOf(n, mask)) return code;
    }
    const uint8_t* src = rec.line_pointers[n];
    // Clears what the previous line may have spilled here; Gather ORs into this byte.
    out[0] = 0;
    uint8_t* end = out;
    if (x.prepend > 0) {
      // The margin bytes are put in front of the source as zeros inside one work unit. With a unit
      // of 8, a prepend of 3 and 100 bytes to take, the unit holds 5 source bytes and the second
      // Gather handles the other 95. The unit is a multiple of X, so groups stay aligned, and the
      // mask cursor runs on across both calls.
      const int32_t room = L.workUnit - x.prepend;
      if (room < 1) return oc::kEmPrependTooLong;
      const int32_t chunk = std::min(room, x.take);
      std::memset(x.workUnit, 0, static_cast<size_t>(L.workUnit));
      std::memcpy(x.workUnit + x.prepend, src + x.skip, static_cast<size_t>(chunk));
      end = Gather(x.workUnit, L.workUnit, out, mask);
      end = Gather(src + x.skip + chunk, x.take - chunk, end, mask);
    } else {
      end = Gather(src + x.skip, x.take, out, mask);
    }
    // `end` is the spill byte, hence the + 1. The rest is zeroed because the buffer still holds an
    // earlier row; `written` can also exceed the line, and then nothing is left to clear.
    const size_t written = static_cast<size_t>(end - out) + 1;
    if (written < bpl) std::memset(out + written, 0, bpl - written);
    return kOk;
  }

  uint32_t DataBlock() {
    if (rec.phase_channel >= L.phases) return oc::kEmPhase;
    const int32_t E = L.workUnit;
    const int32_t dotsPerByte = 8 / L.bits;
    // Leading blanks are dropped in whole work units only, which keeps the gather and mask
    // grouping intact. With E = 2, 1 bit, an aligned margin of 32, one margin byte, 6 blank bytes
    // and a width of 100, m is 6, firstDot 80, skip 5 and take 95. Since m is at least E and the
    // margin is shorter than E, skip stays positive.
    const int64_t m = ((int64_t{x.leadingBlank} + L.marginBytes) / E) * E;
    if (m > 0) {
      x.prepend = 0;
      x.firstDot = static_cast<int32_t>(m * 8 / L.bits + L.alignedMargin);
      x.skip = static_cast<int32_t>(m - L.marginBytes);
      x.take = L.rasterWidth - x.skip;
    } else {
      x.prepend = L.marginBytes;
      x.firstDot = L.alignedMargin;
      x.skip = 0;
      x.take = L.rasterWidth;
    }
    x.startColumn = (x.firstDot / dotsPerByte) / L.x;
    x.take -= std::max(x.trailingBlank, 0);
    if (x.take < 1) return oc::kEmTakeEmpty;
    // Leftover dots push the line right by part of a byte, so one more byte is counted. A take of
    // 85 with leftover dots gives 86, and x = 2 makes that 43 columns, rounded to 44.
    const int64_t total = int64_t{x.prepend} + x.take + (L.leftoverDots > 0 ? 1 : 0);
    if (total < 1) return oc::kEmTotalEmpty;
    const int64_t bpl = RoundUpEven((total + L.x - 1) / L.x);
    if (bpl > L.lineCapacity) return oc::kEmLineTooLong;
    x.bytesPerLine = static_cast<int32_t>(bpl);
    const int64_t position = int64_t{L.ratioNumerator} * x.firstDot / L.ratioDenominator + rec.phase_value;
    if (position > INT32_MAX) return oc::kEmSizeTooLarge;

    const PositionOptionRecord& option = *s.positionOption;
    const uint32_t lines = static_cast<uint32_t>(std::max(rec.print_count, 0));
    block.line_count = lines;
    block.bit_length = static_cast<uint8_t>(L.bits);
    block.bytes_per_line = static_cast<uint32_t>(bpl);
    block.x_position = static_cast<int32_t>(position);
    block.packed = option.position_enable == 1 && run != 0 ? 1 : 0; // run 0: plain, as in BlankBlock
    block.plain_data = s.plainData;
    block.packed_data = s.packedData;
    block.plain_size = 0;
    block.packed_size = 0;
    if (block.packed == 1) {
      std::memset(x.zeroLine, 0, static_cast<size_t>(bpl));
      if (uint32_t code = Compress(x.zeroLine, static_cast<uint32_t>(bpl), x.blankPackedLine, x.blankPackedSize)) return code;
    }
    const uint64_t plainTotal = uint64_t{lines} * static_cast<uint64_t>(bpl);
    for (uint32_t n = 0; n < lines; ++n) {
      uint8_t* out = s.plainData + block.plain_size;
      bool blank = false;
      if (uint32_t code = ConvertLine(static_cast<int32_t>(n), out, blank)) return code;
      // Advanced before the packing test, so the plain data keep growing after packing has been
      // given up.
      block.plain_size += static_cast<uint32_t>(bpl);
      if (block.packed != 1) continue;
      uint32_t size = 0;
      // A line without dots packs as the blank line packed at the block's start.
      if (blank || std::all_of(out, out + bpl, [](uint8_t byte) { return byte == 0; })) {
        std::memcpy(s.packedData + block.packed_size, x.blankPackedLine, x.blankPackedSize);
        size = x.blankPackedSize;
      } else if (uint32_t code = Compress(out, static_cast<uint32_t>(bpl), s.packedData + block.packed_size, size)) {
        return code;
      }
      block.packed_size += size;
      // Packing gives up once it no longer pays; the plain data are always complete.
      if (option.position_step == 1 && block.packed_size >= plainTotal) block.packed = 0;
    }
    return kOk;
  }
};

// Checks the state, builds the block and hands the record, whose raster_block points at it, to the
// command writer. The order matters: the writer runs only after the block was built without error.
uint32_t EmitRow(EngineRecord* engine, void*, void*) {
  if (engine->slots == nullptr) return oc::kEmRowNoSlot;
  PassOutputState* sp = PassOutputOf(engine);
  if (sp == nullptr) return oc::kEmRowNoState;
  PassOutputState& s = *sp;
  if (s.printMode == nullptr) return oc::kEmRowNoPrintMode;
  if (Silent(engine)) return kOk;
  if (s.layout == nullptr) return oc::kEmRowNoLayout;
  if (s.extent == nullptr) return oc::kEmRowNoExtent;
  if (s.block == nullptr) return oc::kEmRowNoBlock;
  if (s.positionOption == nullptr) return oc::kEmCompressNoOption;
  // The plain and packed buffers hold largestNozzles lines, so a larger print_count would write
  // past them.
  if (s.record.print_count > s.largestNozzles) return oc::kEmNozzleRange;
  RowEmission row{engine, s, *s.layout, *s.extent, *s.block, s.record};
  row.run = s.positionOption->position;
  const uint32_t code = s.record.has_data == 1 ? row.DataBlock() : row.BlankBlock();
  if (code != kOk) return code;
  return CommandWriterEntry(kWriterRasterBlock, engine, &s.record, nullptr);
}

// EndJob fills two slots, so cleanup is reached by either call; EmitRow is the part's one call
// outside the common table.
constexpr ModuleTables<1> kTables = {
    {nullptr, StartJob, StartPage, nullptr, EndJob, nullptr, EndJob},
    {EmitRow},
};

} // namespace

uint32_t PassEmissionEntry(uint32_t call, EngineRecord* engine, void* in, void* out) {
  return DispatchPart(kPartBase, kTables, call, engine, in, out);
}

} // namespace weave
