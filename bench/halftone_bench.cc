// The halftone engine's two hot loops on one ink row of a 64-inch line at 1440 dpi: matrix
// screening and error diffusion, against a memory copy of the same level bytes and a plain
// Floyd-Steinberg loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "ErrorDiffusionState.h"
#include "KernelIsa.h"
#include "ScreenKernels.h"

namespace {

using namespace halftone;

// A multiple of 8, so a row of packed dots ends on a whole byte: 23,000 bytes at 2 bits per pixel,
// 11,500 at 1 bit. The output buffers below are sized from that.
constexpr int32_t kLine = 92000;
constexpr int32_t kMatrixSize = 64;

// The values travel as the benchmark argument and show up in the run names, so pattern:0 is flat,
// pattern:1 the ramp and pattern:2 random.
enum Pattern { kFlat, kRamp, kRandom };

// Inputs shared by the screening and error diffusion runs. The matrix member points into the cells
// vector of the same object, so a copied Fixture would still refer to the cells of its source;
// SharedFixture therefore hands out one instance by reference.
struct Fixture {
  std::vector<uint16_t> cells;
  ScreenMatrix matrix{};
  MatrixOrigin origin{3, 7};
  // The 2-bit tables hold three entries per level, the 1-bit tables one, so the table passed to a
  // kernel has to fit its bit depth.
  std::vector<int32_t> twoBit8, oneBit8, twoBit16, oneBit16;
  ErrorDiffusionState state{};

  Fixture() {
    std::mt19937 rng(1);
    // Gives 68 for a 64-wide matrix: four cells past the width, rounded to an even count.
    const int32_t stride = (kMatrixSize + 4) & ~1;
    cells.resize(static_cast<size_t>(kMatrixSize * stride));
    std::vector<uint16_t> ranks(kMatrixSize * kMatrixSize);
    // Ranks run from 0 to 4095, the scale of the coverages below, whose largest value is 255 * 16
    // = 4080. They are drawn independently, so a rank can occur more than once.
    for (auto& r : ranks) r = static_cast<uint16_t>(rng() % 4096);
    for (int32_t r = 0; r < kMatrixSize; ++r) {
      for (int32_t c = 0; c < stride; ++c) {
        // The columns past the width continue with the row 11 further down, the same 11 that goes
        // into the matrix below. For r = 60 and c = 64 the source is row (60 + 11) % 64 = 7,
        // column 0. Changing one 11 without the other would make the spare cells disagree with the
        // described matrix.
        const int32_t row = c < kMatrixSize ? r : (r + 11) % kMatrixSize;
        cells[static_cast<size_t>(r * stride + c)] = ranks[static_cast<size_t>(row * kMatrixSize + c % kMatrixSize)];
      }
    }
    // Takes the address of the cells only after they have reached their final size; a later resize
    // could leave the pointer dangling.
    matrix = {kMatrixSize, kMatrixSize, 19, 11, cells.data(), stride, kMatrixLayoutRows};
    // Cumulative coverages of small, medium and large dots rising with the level.
    twoBit8.resize(256 * 3);
    oneBit8.resize(256);
    for (int32_t l = 0; l < 256; ++l) {
      const int32_t total = l * 16;
      // The three values of a level descend. Level 96, the flat pattern, has a total of 1536 and
      // stores 1536, 1024 and 512.
      twoBit8[static_cast<size_t>(l * 3)] = total;
      twoBit8[static_cast<size_t>(l * 3 + 1)] = total * 2 / 3;
      twoBit8[static_cast<size_t>(l * 3 + 2)] = total / 3;
      oneBit8[static_cast<size_t>(l)] = total;
    }
    twoBit16.resize(65536 * 3);
    oneBit16.resize(65536);
    for (int32_t l = 0; l < 65536; ++l) {
      // The high byte selects the 8-bit entry. Levels16 widens 96 to 96 * 257 = 24672, and 24672 /
      // 256 is 96 again, so the 8-bit and 16-bit runs screen the same coverages.
      const int32_t src = l / 256;
      for (int32_t j = 0; j < 3; ++j) twoBit16[static_cast<size_t>(l * 3 + j)] = twoBit8[static_cast<size_t>(src * 3 + j)];
      oneBit16[static_cast<size_t>(l)] = oneBit8[static_cast<size_t>(src)];
    }
    // The weights are filled in here because the fixture is const once built; BM_ErrorDiffusion
    // passes state.tables on to its kernels.
    InitErrorDiffusionWeights(&state);
  }
};

// Built by the first caller and then reused. The benchmarks fetch it ahead of their timed loops,
// so the 65,536-entry tables do not count towards a result.
const Fixture& SharedFixture() {
  static const Fixture fixture;
  return fixture;
}

// Makes one row of 8-bit levels followed by eight spare zero bytes. The generator starts from a
// fixed seed, so each call with the same pattern returns the same row and results stay comparable
// between kernels.
std::vector<uint8_t> Levels8(Pattern p) {
  std::vector<uint8_t> levels(kLine + 8);
  std::mt19937 rng(2);
  for (int32_t x = 0; x < kLine; ++x) {
    // The ramp spans the whole row: x = 0 gives 0, x = 46000 gives 128 and the last pixel gives
    // 255. The product peaks near 23.6 million, well inside 32 bits.
    levels[static_cast<size_t>(x)] = p == kFlat ? 96 : p == kRamp ? static_cast<uint8_t>(x * 256 / kLine)
                                                                 : static_cast<uint8_t>(rng());
  }
  return levels;
}

std::vector<uint16_t> Levels16(Pattern p) {
  const std::vector<uint8_t> l8 = Levels8(p);
  std::vector<uint16_t> levels(l8.size());
  // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and the full range is
  // reached. The spare zeros are carried over too.
  for (size_t i = 0; i < l8.size(); ++i) levels[i] = static_cast<uint16_t>(l8[i] * 257);
  return levels;
}

// The member of the best instruction set the processor runs (isa: or of another), as a job picks it.
ScreenKernel ScreenMemberOf(int bits, bool wide, bool mono, KernelIsa isa = DetectedKernelIsa()) {
  // The search that follows has no end test, so bits must be a key the table holds; the
  // registrations below pass 1 or 2.
  const ScreenKernelTableRow* row = ScreenKernelTableIn(isa, mono);
  while (row->key != bits) ++row;
  return wide ? row->kernel16 : row->kernel8;
}

// Times one screening kernel on one row per iteration. Kernel lookup, levels and tables are
// prepared before the loop, which leaves the kernel call as the measured work.
void BM_Screen(benchmark::State& state, int bits, bool wide, bool mono, KernelIsa isa) {
  const ScreenKernel kernel = ScreenMemberOf(bits, wide, mono, isa);
  const Fixture& f = SharedFixture();
  const Pattern p = static_cast<Pattern>(state.range(0));
  const std::vector<uint8_t> l8 = Levels8(p);
  const std::vector<uint16_t> l16 = Levels16(p);
  // The kernel takes two table pointers. Both are set to the same table, so the choice between
  // them cannot change the coverages a pixel sees.
  const int32_t* tables8[2] = {bits == 2 ? f.twoBit8.data() : f.oneBit8.data(), nullptr};
  const int32_t* tables16[2] = {bits == 2 ? f.twoBit16.data() : f.oneBit16.data(), nullptr};
  tables8[1] = tables8[0];
  tables16[1] = tables16[0];
  // Sized for 2 bits per pixel plus eight spare bytes; a 1-bit row fills about half of it.
  std::vector<uint8_t> out(kLine / 4 + 8);
  int32_t y = 0;
  for (auto _ : state) {
    // The row number advances with each iteration, so the timing is spread over the matrix rows
    // instead of resting on a single one. The cast gives both arms of the conditional the common
    // type const void*.
    kernel(out.data(), 0, wide ? static_cast<const void*>(l16.data()) : l8.data(), nullptr, wide ? tables16 : tables8,
           &f.matrix, &f.origin, 0, kLine, y++);
    // Lets the pointer escape, and ClobberMemory then makes the compiler treat all memory as read
    // and written. Without the pair, stores to a buffer nobody reads could be dropped.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // An item is a pixel, so the reported item rate is pixels per second and can be set beside the
  // copy and the plain loop.
  state.SetItemsProcessed(state.iterations() * kLine);
}

// Times one error diffusion kernel. The value of bits has to match the kernel's own depth, since
// it alone decides between the table with three coverages per level and the one with a single
// coverage.
void BM_ErrorDiffusion(benchmark::State& state, ErrorDiffusionKernel kernel, int bits) {
  const Fixture& f = SharedFixture();
  const std::vector<uint8_t> levels = Levels8(static_cast<Pattern>(state.range(0)));
  const int32_t* tables[2] = {bits == 2 ? f.twoBit8.data() : f.oneBit8.data(), nullptr};
  tables[1] = tables[0];
  // The error line lives outside the timed loop, so what one row leaves in it is the input of the
  // next, as on consecutive rows of a page. It starts at zero.
  std::vector<int32_t> line(kLine + 8 + kErrorLineSpare);
  std::vector<uint8_t> out(kLine / 4 + 8);
  int32_t y = 0;
  for (auto _ : state) {
    // The error pointer is moved kErrorLineMargin entries into the buffer, which leaves valid
    // entries at negative indexes to the left of column 0.
    kernel(out.data(), 0, levels.data(), nullptr, line.data() + kErrorLineMargin, tables, &f.matrix, &f.origin,
           &f.state.tables[0][0], 0, kLine, y++);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLine);
}

// The yardsticks: copying the row's level bytes, and the textbook error diffusion.
void BM_CopyLevels(benchmark::State& state) {
  // The argument is bytes per pixel: 1 stands beside the 8-bit screening runs with 92,000 bytes, 2
  // beside the 16-bit runs with 184,000.
  const size_t bytes = static_cast<size_t>(kLine) * static_cast<size_t>(state.range(0));
  std::vector<uint8_t> src(bytes, 1), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLine);
}

// Scalar reference with two error rows. Entry x + 1 belongs to pixel x, so the neighbours of the
// first and last pixel land in entries 0 and kLine + 1, which no pixel reads, and the loop needs
// no edge tests.
void BM_PlainFloydSteinberg(benchmark::State& state) {
  const std::vector<uint8_t> levels = Levels8(static_cast<Pattern>(state.range(0)));
  std::vector<int32_t> current(kLine + 2), next(kLine + 2);
  std::vector<uint8_t> out(kLine / 8 + 1);
  for (auto _ : state) {
    // After the swap this buffer still holds errors that the previous row has used up. They must
    // be cleared first, because the loop below adds to it.
    std::fill(next.begin(), next.end(), 0);
    for (int32_t x = 0; x < kLine; ++x) {
      const int32_t v = levels[static_cast<size_t>(x)] + current[static_cast<size_t>(x + 1)];
      const bool dot = v > 127;
      // The leftmost pixel is the highest bit: x = 10 is bit 0x20 of byte 1. The buffer is reused
      // between rows, so a missing dot has to clear its bit explicitly.
      if (dot) out[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
      else out[static_cast<size_t>(x / 8)] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
      // With level 96 and no carried error there is no dot and e is 96, which splits into 42, 18,
      // 30 and 6. The next pixel sees 96 + 42 = 138, prints a dot and passes on -117.
      const int32_t e = v - (dot ? 255 : 0);
      // Each share is rounded towards zero on its own, so a little error can vanish: -117 splits
      // into -51, -21, -36 and -7, which add up to -115.
      current[static_cast<size_t>(x + 2)] += e * 7 / 16;
      next[static_cast<size_t>(x)] += e * 3 / 16;
      next[static_cast<size_t>(x + 1)] += e * 5 / 16;
      next[static_cast<size_t>(x + 2)] += e / 16;
    }
    // The errors gathered for the row below become the current ones without copying either vector.
    std::swap(current, next);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLine);
}

// Meant to follow an arrow: the text starts with a member call, and the arrow before it comes from
// the place of use.
#define PATTERNS ArgName("pattern")->Arg(kFlat)->Arg(kRamp)->Arg(kRandom)

BENCHMARK(BM_CopyLevels)->ArgName("bytes_per_pixel")->Arg(1)->Arg(2);
BENCHMARK(BM_PlainFloydSteinberg)->PATTERNS;

// BENCHMARK_CAPTURE places its arguments inside the function it registers, so the processor is
// queried when a benchmark runs and not while the registrations are set up.
#define DETECTED DetectedKernelIsa()
BENCHMARK_CAPTURE(BM_Screen, Screen2Bit8, 2, false, false, DETECTED)->PATTERNS;
BENCHMARK_CAPTURE(BM_Screen, Screen2Bit16, 2, true, false, DETECTED)->PATTERNS;
BENCHMARK_CAPTURE(BM_Screen, Screen1Bit8, 1, false, false, DETECTED)->PATTERNS;
BENCHMARK_CAPTURE(BM_Screen, Screen1Bit16, 1, true, false, DETECTED)->PATTERNS;
BENCHMARK_CAPTURE(BM_Screen, Screen2Bit8Mono, 2, false, true, DETECTED)->PATTERNS;
BENCHMARK_CAPTURE(BM_Screen, Screen2Bit16Mono, 2, true, true, DETECTED)->PATTERNS;
BENCHMARK_CAPTURE(BM_Screen, Screen1Bit8Mono, 1, false, true, DETECTED)->PATTERNS;
BENCHMARK_CAPTURE(BM_Screen, Screen1Bit16Mono, 1, true, true, DETECTED)->PATTERNS;
// The main job's member in the scalar set, beside the one above.
BENCHMARK_CAPTURE(BM_Screen, Screen2Bit8_scalar, 2, false, false, KernelIsa::Scalar)->PATTERNS;

// The kernel's name is used twice, as the label of the run and as the function itself, and the
// last argument repeats its bit depth. All three have to agree when a line is added.
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff1Bit_1x1_T6, ErrDiff1Bit_1x1_T6, 1)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff1Bit_1x1, ErrDiff1Bit_1x1, 1)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff1Bit_2x1, ErrDiff1Bit_2x1, 1)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff1Bit_4x1, ErrDiff1Bit_4x1, 1)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff1Bit_1x2, ErrDiff1Bit_1x2, 1)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff2Bit_Dot0_1x1, ErrDiff2Bit_Dot0_1x1, 2)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff2Bit_Dot1_1x1, ErrDiff2Bit_Dot1_1x1, 2)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff2Bit_Dot2_1x1, ErrDiff2Bit_Dot2_1x1, 2)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff2Bit_Dot0_1x1_T6, ErrDiff2Bit_Dot0_1x1_T6, 2)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff2Bit_Dot1_2x1, ErrDiff2Bit_Dot1_2x1, 2)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff2Bit_Dot2_4x1, ErrDiff2Bit_Dot2_4x1, 2)->PATTERNS;
BENCHMARK_CAPTURE(BM_ErrorDiffusion, ErrDiff2Bit_Dot0_1x2, ErrDiff2Bit_Dot0_1x2, 2)->PATTERNS;

} // namespace

// The benchmarks registered further down are included as well: registration happens in static
// objects, which are initialised before main starts running them.
BENCHMARK_MAIN();

// The CMYK 8-bit separation kernels on a 92,000-column output line, every kind at 4, 8, 12 and
// 16 inks, flat patches and random images, counted in output pixels (columns x band rows),
// beside a memcpy of the same output bytes.
#include <map>
#include <memory>

#include "BandBuffer.h"
#include "DenseLutWords.h"
#include "KernelDispatch.h"
#include "PreparedLut.h"

namespace {

using namespace halftone;

// Counts output columns. The number of input pixels follows from it and the scale factor in each
// benchmark.
constexpr int32_t kSeparationColumns = 92000;

// A dense LUT of random words where the engine keeps its LUTs (DenseLutWords).
struct RandomDenseLut {
  DenseLutWords words;
  explicit RandomDenseLut(size_t count, uint32_t seed) : words(count) {
    std::mt19937 rng(seed);
    // The seed comes from the caller, so a given ink count gets the same node values in every run
    // of the program.
    for (size_t i = 0; i < count; ++i) words.words()[i] = rng();
  }
  const uint32_t* data() const { return words.words(); }
};

// An identity-like LUT setup around random nodes. The prepared LUT stores a raw pointer into
// nodes, so the two must live and die together; LutFor keeps the object on the heap for the whole
// run.
struct SeparationLut {
  RandomDenseLut nodes;
  std::unique_ptr<PreparedLut> lut = std::make_unique<PreparedLut>();

  // Four inputs on a 32-point grid make 32^4 = 1 << 20 nodes. The second shift allows one, two or
  // four words per node: 4 inks take 1,048,576 words, 8 inks twice that. Twelve inks use three
  // words per node but get room for four.
  explicit SeparationLut(int32_t inks)
      : nodes(size_t{1} << 20 << (inks > 4 ? (inks > 8 ? 2 : 1) : 0), static_cast<uint32_t>(inks)) {
    // Fields not assigned below stay zero, among them the inkThresholds that BM_ThreshSeparation
    // later sets in a copy of its own.
    std::memset(lut.get(), 0, sizeof(PreparedLut));
    lut->inputDimension = 4;
    lut->denseLut = nodes.data();
    lut->denseGridCount = 32;
    lut->wordsPerPoint = (inks + 3) / 4;
    lut->elementSize = 1;
    for (int32_t v = 0; v < 256; ++v) {
      // Grid positions with eight fraction bits: 7936 is 31 * 256, so level 255 falls exactly on
      // the last of 32 grid points. Level 128 gives 3983, which is point 15 plus 143/256.
      lut->preTable[v] = static_cast<uint32_t>(v * 7936 / 255);
      lut->doubleGammaCurve[v] = 256 * v;
      lut->inverseDoubleGammaCurve[v] = 32 * v;
    }
    // One entry past the last level repeats its value, 8160, so the curve ends flat at index 256.
    lut->inverseDoubleGammaCurve[256] = lut->inverseDoubleGammaCurve[255];
  }
};

// Inks 13 to 16 need 16 MB of nodes; built once per ink count and kept for the run.
const SeparationLut& LutFor(int32_t inks) {
  // The map owns its LUTs through pointers, so a reference returned earlier stays valid when
  // another ink count is added.
  static std::map<int32_t, std::unique_ptr<SeparationLut>> luts;
  // Indexing inserts an empty pointer for a new ink count, which is what the test on the next line
  // detects.
  auto& entry = luts[inks];
  if (!entry) entry = std::make_unique<SeparationLut>(inks);
  return *entry;
}

// Chooses the member of a dispatch row, and for the aux and blank kinds also the table it comes
// from. The RGB and 16-bit benchmarks below use the same enum.
enum SeparationCase { kSingleRow, kTwoRow, kScaled, kTwoRowAux, kBlankTwoRow };

// Times one separation kernel on a whole output line. Input rows, band, LUT and kernel are
// prepared first; the loop only resets the row pointers and calls the kernel.
void BM_Separation(benchmark::State& state, SeparationCase kind, int32_t factor) {
  const int32_t inks = static_cast<int32_t>(state.range(0));
  const bool random = state.range(1) != 0;
  // Works back from output columns to input pixels: factor 2 needs 46,000 pixels, each widened to
  // two columns, while 0x20001 takes 184,000 pixels, two for each column.
  const int32_t pixels = factor == 0x20001 ? 2 * kSeparationColumns : kSeparationColumns / factor;
  const bool oneRow = kind == kSingleRow;
  std::mt19937 rng(7);
  std::vector<uint8_t> input[2], attributes[2];
  for (int r = 0; r < 2; ++r) {
    input[r].resize(static_cast<size_t>(pixels) * 4);
    attributes[r].assign(static_cast<size_t>(pixels), 0);
    for (size_t i = 0; i < input[r].size(); ++i) {
      // A flat patch gives every pixel the same four interleaved samples: 60, 100, 140 and 180.
      input[r][i] = random ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(60 + 40 * (i % 4));
    }
  }
  BandBuffer band{};
  band.planeCount = inks;
  // Rounds to a multiple of 8 that is always larger than the line: 92,000 is already a multiple,
  // and the stride becomes 92,008.
  band.stride = (kSeparationColumns + 8) / 8 * 8;
  band.sampleSize = 1;
  // Two rows for each ink plus two for the attribute plane, which comes last. With 4 inks the
  // attributes start at byte 4 * 2 * 92008 = 736,064 of 920,080.
  std::vector<uint8_t> planes(static_cast<size_t>(inks + 1) * 2 * band.stride);
  band.planes = planes.data();
  band.attributes = planes.data() + static_cast<size_t>(inks) * 2 * band.stride;
  for (int32_t p = 0; p < inks; ++p) band.rowValid[p][0] = band.rowValid[p][1] = 1;
  band.ink10Index = kind == kBlankTwoRow ? inks - 1 : -1;
  band.rowsIdentical = oneRow ? 1 : 0;
  // One block of 256 entries per LUT word, four inks to a word, which matches wordsPerPoint in the
  // LUT.
  std::vector<uint32_t> aux(static_cast<size_t>(256 * ((inks + 3) / 4)), 0x01020304u);

  const FamilyTablePair plain = SeparationTables(SeparationFamily::Cmyk8, DetectedKernelIsa());
  const FamilyTablePair blank = SeparationTables(SeparationFamily::Cmyk8Blank, DetectedKernelIsa());
  // The CMYK rows are indexed directly, with row 0 for 4 inks, so an ink count below 4 would reach
  // in front of the table.
  const KernelDispatchRow& main = plain.main[inks - 4];
  SeparationKernel kernel = kind == kSingleRow ? main.singleRow
                            : kind == kScaled  ? main.scaled
                            : kind == kTwoRowAux ? plain.aux[inks - 4].twoRow
                            : kind == kBlankTwoRow ? blank.main[inks - 4].twoRow
                                                   : main.twoRow;
  const SeparationLut& lut = LutFor(inks);
  const PreparedLut* luts[64];
  // Every slot refers to the same LUT, so the slot a kernel picks has no influence on the result
  // or on which nodes are in the cache.
  for (auto& l : luts) l = lut.lut.get();
  const int32_t rowCount = oneRow ? 1 : 2;
  for (auto _ : state) {
    const uint8_t* table[8];
    // Entry c points at sample c % 4 of row c / 4, so entry 5 is the second sample of the second
    // row. For a one-row kind both halves point into the first row.
    for (int c = 0; c < 8; ++c) table[c] = input[oneRow ? 0 : c / 4].data() + c % 4;
    // The kernel gets the address of this pointer and is able to move it, as well as the entries
    // behind it. Setting them up inside the loop makes each iteration start at the first pixel.
    const uint8_t** cell = table;
    const uint8_t* attributeRows[2] = {attributes[0].data(), attributes[oneRow ? 0 : 1].data()};
    // The 4 and the 1 are input channels and bytes per sample, the places where BM_Separation16
    // passes channels and size.
    kernel(luts, aux.data(), &band, 0x9E3779B9u, 4, 1, factor, &cell, attributeRows, 1, 0, pixels);
    benchmark::DoNotOptimize(planes.data());
    benchmark::ClobberMemory();
  }
  // Counts output pixels, so a two-row kind reports 184,000 per call whatever its factor, and the
  // kinds can be compared directly.
  state.SetItemsProcessed(state.iterations() * int64_t{kSeparationColumns} * rowCount);
}

void BM_SeparationOutputCopy(benchmark::State& state) {
  const int32_t inks = static_cast<int32_t>(state.range(0));
  // The ink planes and the attribute plane for both rows, without stride padding: 920,000 bytes
  // for 4 inks. It is the counterpart of the two-row kinds.
  const size_t bytes = static_cast<size_t>(inks + 1) * 2 * kSeparationColumns;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSeparationColumns} * 2);
}

// Builds all combinations, so the four ink counts on flat and random input give eight runs for
// each registration.
#define SEPARATION_ARGS ArgsProduct({{4, 8, 12, 16}, {0, 1}})->ArgNames({"inks", "random"})
BENCHMARK_CAPTURE(BM_Separation, SingleRow_f2, kSingleRow, 2)->SEPARATION_ARGS;
BENCHMARK_CAPTURE(BM_Separation, TwoRow_f1, kTwoRow, 1)->SEPARATION_ARGS;
BENCHMARK_CAPTURE(BM_Separation, TwoRow_f2, kTwoRow, 2)->SEPARATION_ARGS;
BENCHMARK_CAPTURE(BM_Separation, Scaled_0x20001, kScaled, 0x20001)->SEPARATION_ARGS;
BENCHMARK_CAPTURE(BM_Separation, TwoRowAux_f1, kTwoRowAux, 1)->SEPARATION_ARGS;
BENCHMARK_CAPTURE(BM_Separation, TwoRowAux_f2, kTwoRowAux, 2)->SEPARATION_ARGS;
BENCHMARK_CAPTURE(BM_Separation, BlankTwoRow_f1, kBlankTwoRow, 1)
    ->ArgsProduct({{4, 8, 12}, {0, 1}})
    ->ArgNames({"inks", "random"}); // the blank family stops at 12 inks
BENCHMARK(BM_SeparationOutputCopy)->Arg(4)->Arg(8)->Arg(12)->Arg(16)->ArgName("inks");

} // namespace

// The RGB 8-bit separation kernels on a 92,000-column output line: the plain family's kinds at 1,
// 4, 8 and 16 inks, the special-ink family without and with both rules, the threshold family with
// idle (0) and busy thresholds, flat patches and random images, counted in output pixels.
#include "SepRgb8Dispatch.h"
#include "SpecialInkSettings.h"

namespace {

// The three-input counterpart of SeparationLut, with the same tie between the prepared LUT and the
// nodes it points into.
struct RgbSeparationLut {
  RandomDenseLut nodes;
  std::unique_ptr<PreparedLut> lut = std::make_unique<PreparedLut>();

  // Three inputs on a 64-point grid make 64^3 = 1 << 18 nodes, a quarter of the CMYK count. The
  // added 100 gives the generator other seeds than the CMYK LUTs have.
  explicit RgbSeparationLut(int32_t inks)
      : nodes(size_t{1} << 18 << (inks > 4 ? (inks > 8 ? 2 : 1) : 0), static_cast<uint32_t>(inks) + 100) {
    std::memset(lut.get(), 0, sizeof(PreparedLut));
    lut->inputDimension = 3;
    lut->denseLut = nodes.data();
    lut->denseGridCount = 64;
    lut->wordsPerPoint = (inks + 3) / 4;
    lut->elementSize = 1;
    for (int32_t v = 0; v < 256; ++v) {
      // 16128 is 63 * 256, so level 255 lands on the last of 64 grid points. Level 128 gives 8095,
      // point 31 plus 159/256.
      lut->preTable[v] = static_cast<uint32_t>(v * 16128 / 255);
      lut->doubleGammaCurve[v] = 256 * v;
      lut->inverseDoubleGammaCurve[v] = 32 * v;
    }
    lut->inverseDoubleGammaCurve[256] = lut->inverseDoubleGammaCurve[255];
  }
};

// Selects the kernel family together with its settings: the two special cases share kernels and
// differ in flags, the two threshold cases share kernels and differ in the LUT's inkThresholds.
enum RgbFamilyCase { kRgbPlain, kRgbSpecial0, kRgbSpecial3, kRgbThreshIdle, kRgbThreshBusy };

// Finds the row by its ink count instead of by index. There is no end test, so the table must
// contain the count asked for; the ink lists of the registrations depend on that.
const KernelDispatchRow& RgbRow(KernelDispatchTable table, int32_t inks) {
  const KernelDispatchRow* row = table;
  while (row->inkCount != inks) ++row;
  return *row;
}

// Follows the same course as BM_Separation with three samples per pixel, and adds the choice of
// family and what that family reads besides the LUT.
void BM_RgbSeparation(benchmark::State& state, RgbFamilyCase family, SeparationCase kind, int32_t factor) {
  const int32_t inks = static_cast<int32_t>(state.range(0));
  const bool random = state.range(1) != 0;
  const int32_t pixels = factor == 0x20001 ? 2 * kSeparationColumns : kSeparationColumns / factor;
  const bool oneRow = kind == kSingleRow;
  std::mt19937 rng(11);
  std::vector<uint8_t> input[2], attributes[2];
  for (int r = 0; r < 2; ++r) {
    input[r].resize(static_cast<size_t>(pixels) * 3);
    attributes[r].assign(static_cast<size_t>(pixels), 0);
    for (size_t i = 0; i < input[r].size(); ++i) {
      input[r][i] = random ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(60 + 50 * (i % 3));
    }
  }
  BandBuffer band{};
  band.planeCount = inks;
  band.stride = (kSeparationColumns + 8) / 8 * 8;
  band.sampleSize = 1;
  std::vector<uint8_t> planes(static_cast<size_t>(inks + 1) * 2 * band.stride);
  band.planes = planes.data();
  band.attributes = planes.data() + static_cast<size_t>(inks) * 2 * band.stride;
  for (int32_t p = 0; p < inks; ++p) band.rowValid[p][0] = band.rowValid[p][1] = 1;
  band.rowsIdentical = oneRow ? 1 : 0;
  std::vector<uint32_t> aux(static_cast<size_t>(256 * ((inks + 3) / 4)), 0x01020304u);
  std::vector<int32_t> curve(256, 3000);
  SpecialInkSettings special{};
  special.mode = kSpecialModeAll;
  // Without flags the special-ink kernels run with neither rule; the other case turns on both the
  // limits and the curves.
  special.flags = family == kRgbSpecial3 ? kSpecialLimitsGiven | kSpecialCurvesGiven : 0;
  special.specialInkIndex = inks - 1;
  // Limits are set for every ink except the last, which is the special one. With a single ink the
  // loop does not run at all.
  for (int32_t i = 0; i + 1 < inks; ++i) {
    special.limitA[i] = 4096;
    special.limitB256[i] = 0xFF000 * 64;
  }
  // The same number as productA below, 0xFF00000, and four times limitB256. It still fits a signed
  // 32-bit value.
  special.maxA256 = 0xFF000 * 256;
  special.count = 1;
  special.productA = 0xFF00000;
  special.curveMaxY = 128;
  // The settings hold plain pointers to the local curve vector, which therefore has to outlive the
  // timed loop.
  special.curve1 = curve.data();
  special.curve2 = curve.data();

  const auto tables = [](SeparationFamily f) { return SeparationTables(f, DetectedKernelIsa()); };
  KernelDispatchTable table = family == kRgbPlain                                  ? tables(SeparationFamily::Rgb8).main
                              : family == kRgbSpecial0 || family == kRgbSpecial3 ? tables(SeparationFamily::Rgb8Special).main
                                                                                 : tables(SeparationFamily::Rgb8Thresh).main;
  // Aux tables are taken from the plain or the threshold family only. A special-ink case combined
  // with kTwoRowAux would end up with a threshold kernel, so such a pair must not be registered.
  if (kind == kTwoRowAux) {
    table = family == kRgbPlain ? tables(SeparationFamily::Rgb8).aux : tables(SeparationFamily::Rgb8Thresh).aux;
  }
  const KernelDispatchRow& row = RgbRow(table, inks);
  SeparationKernel kernel = kind == kSingleRow ? row.singleRow : kind == kScaled ? row.scaled : row.twoRow;
  // All families share one kernel signature, and the special-ink kernels receive their settings
  // through the aux argument. Family and pointer have to be chosen together, since the cast
  // removes any type check.
  const uint32_t* auxArgument = family == kRgbSpecial0 || family == kRgbSpecial3
                                    ? reinterpret_cast<const uint32_t*>(&special)
                                    : aux.data();
  // The LUT of an ink count is shared by all families and kept between runs, so anything a run
  // changes in it is still there for the next.
  static std::map<int32_t, std::unique_ptr<RgbSeparationLut>> luts;
  auto& entry = luts[inks];
  if (!entry) entry = std::make_unique<RgbSeparationLut>(inks);
  // Written on every run, zeros included, because a preceding busy run leaves 96 in the shared
  // LUT.
  for (auto& t : entry->lut->inkThresholds) t = family == kRgbThreshBusy ? 96 : 0;
  const PreparedLut* lutTable[64];
  for (auto& l : lutTable) l = entry->lut.get();
  const int32_t rowCount = oneRow ? 1 : 2;
  for (auto _ : state) {
    const uint8_t* rows[6];
    // Six pointers here, three samples for each of two rows: entry 4 is the second sample of the
    // second row.
    for (int c = 0; c < 6; ++c) rows[c] = input[oneRow ? 0 : c / 3].data() + c % 3;
    const uint8_t** cell = rows;
    const uint8_t* attributeRows[2] = {attributes[0].data(), attributes[oneRow ? 0 : 1].data()};
    kernel(lutTable, auxArgument, &band, 0x9E3779B9u, 3, 1, factor, &cell, attributeRows, 1, 0, pixels);
    benchmark::DoNotOptimize(planes.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSeparationColumns} * rowCount);
}

// The ink lists differ between the families, and each count listed has to exist in the table that
// RgbRow searches.
#define RGB_ARGS ArgsProduct({{1, 4, 8, 16}, {0, 1}})->ArgNames({"inks", "random"})
#define RGB_SPECIAL_ARGS ArgsProduct({{1, 4, 8, 12}, {0, 1}})->ArgNames({"inks", "random"})
#define RGB_THRESH_ARGS ArgsProduct({{4, 8, 12}, {0, 1}})->ArgNames({"inks", "random"})
BENCHMARK_CAPTURE(BM_RgbSeparation, Rgb_SingleRow_f2, kRgbPlain, kSingleRow, 2)->RGB_ARGS;
BENCHMARK_CAPTURE(BM_RgbSeparation, Rgb_TwoRow_f1, kRgbPlain, kTwoRow, 1)->RGB_ARGS;
BENCHMARK_CAPTURE(BM_RgbSeparation, Rgb_TwoRow_f2, kRgbPlain, kTwoRow, 2)->RGB_ARGS;
BENCHMARK_CAPTURE(BM_RgbSeparation, Rgb_Scaled_0x20001, kRgbPlain, kScaled, 0x20001)->RGB_ARGS;
BENCHMARK_CAPTURE(BM_RgbSeparation, Rgb_TwoRowAux_f1, kRgbPlain, kTwoRowAux, 1)->RGB_ARGS;
BENCHMARK_CAPTURE(BM_RgbSeparation, RgbSpecial0_SingleRow_f2, kRgbSpecial0, kSingleRow, 2)->RGB_SPECIAL_ARGS;
BENCHMARK_CAPTURE(BM_RgbSeparation, RgbSpecial0_TwoRow_f1, kRgbSpecial0, kTwoRow, 1)->RGB_SPECIAL_ARGS;
BENCHMARK_CAPTURE(BM_RgbSeparation, RgbSpecial3_SingleRow_f2, kRgbSpecial3, kSingleRow, 2)->RGB_SPECIAL_ARGS;
BENCHMARK_CAPTURE(BM_RgbSeparation, RgbSpecial3_TwoRow_f1, kRgbSpecial3, kTwoRow, 1)->RGB_SPECIAL_ARGS;
BENCHMARK_CAPTURE(BM_RgbSeparation, RgbThreshIdle_SingleRow_f2, kRgbThreshIdle, kSingleRow, 2)->RGB_THRESH_ARGS;
BENCHMARK_CAPTURE(BM_RgbSeparation, RgbThreshIdle_TwoRow_f1, kRgbThreshIdle, kTwoRow, 1)->RGB_THRESH_ARGS;
BENCHMARK_CAPTURE(BM_RgbSeparation, RgbThreshIdle_Scaled_0x20001, kRgbThreshIdle, kScaled, 0x20001)
    ->RGB_THRESH_ARGS;
BENCHMARK_CAPTURE(BM_RgbSeparation, RgbThreshBusy_SingleRow_f2, kRgbThreshBusy, kSingleRow, 2)->RGB_THRESH_ARGS;
BENCHMARK_CAPTURE(BM_RgbSeparation, RgbThreshBusy_TwoRow_f1, kRgbThreshBusy, kTwoRow, 1)->RGB_THRESH_ARGS;
BENCHMARK_CAPTURE(BM_RgbSeparation, RgbThreshIdle_TwoRowAux_f1, kRgbThreshIdle, kTwoRowAux, 1)->RGB_THRESH_ARGS;

} // namespace


// The threshold separation families beside the plain member of the same kind on the same rows.
#include "SepCmyk8ThreshTables.h"

namespace {

using namespace halftone;

enum ThreshCase { kThreshSingleRow, kThreshTwoRow, kThreshScaled, kThreshTwoRowAux, kThreshBlankSingleRow,
                  kThreshBlankTwoRow, kThreshBlankTwoRowAux };

// Threshold modes: 0 never triggers (0); 1 always (255: on a patch every block after the first
// reuses the saved values); 2 about 30 % of the four-sample lookups of the random LUT (ink 0 at
// 108); 3 the plain member without the step.
constexpr int32_t kThreshLevels[] = {0, 255, 108};

// Returns the threshold kernel for a kind or, with plain set, the member of the same kind and ink
// count from the family without thresholds. Both are then timed on identical rows. Rows are
// indexed from 4 inks upwards.
SeparationKernel ThreshKernel(ThreshCase kind, int32_t inks, bool plain) {
  const int32_t i = inks - 4;
  // Two yes-or-no choices, plain and blank, lead to one of four families; the switch then only
  // picks the table and the member.
  const auto tables = [&](bool blank) {
    return SeparationTables(plain ? (blank ? SeparationFamily::Cmyk8Blank : SeparationFamily::Cmyk8)
                                  : (blank ? SeparationFamily::Cmyk8ThreshBlank : SeparationFamily::Cmyk8Thresh),
                            DetectedKernelIsa());
  };
  switch (kind) {
  case kThreshSingleRow:
    return tables(false).main[i].singleRow;
  case kThreshTwoRow:
    return tables(false).main[i].twoRow;
  case kThreshScaled:
    return tables(false).main[i].scaled;
  case kThreshTwoRowAux:
    return tables(false).aux[i].twoRow;
  case kThreshBlankSingleRow:
    return tables(true).main[i].singleRow;
  case kThreshBlankTwoRow:
    return tables(true).main[i].twoRow;
  case kThreshBlankTwoRowAux:
    return tables(true).aux[i].twoRow;
  }
  // Reached only by a value outside the enum, as every enumerator returns above.
  return nullptr;
}

// Runs like BM_Separation, with the threshold mode as third argument. Mode 3 swaps the kernel,
// while the other modes change only the thresholds.
void BM_ThreshSeparation(benchmark::State& state, ThreshCase kind, int32_t factor) {
  const int32_t inks = static_cast<int32_t>(state.range(0));
  const bool random = state.range(1) != 0;
  const int32_t mode = static_cast<int32_t>(state.range(2));
  const int32_t pixels = factor == 0x20001 ? 2 * kSeparationColumns : kSeparationColumns / factor;
  const bool oneRow = kind == kThreshSingleRow || kind == kThreshBlankSingleRow;
  std::mt19937 rng(7);
  std::vector<uint8_t> input[2], attributes[2];
  for (int r = 0; r < 2; ++r) {
    input[r].resize(static_cast<size_t>(pixels) * 4);
    attributes[r].assign(static_cast<size_t>(pixels), 0);
    for (size_t i = 0; i < input[r].size(); ++i) {
      input[r][i] = random ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(60 + 40 * (i % 4));
    }
  }
  BandBuffer band{};
  band.planeCount = inks;
  band.stride = (kSeparationColumns + 8) / 8 * 8;
  band.sampleSize = 1;
  std::vector<uint8_t> planes(static_cast<size_t>(inks + 1) * 2 * band.stride);
  band.planes = planes.data();
  band.attributes = planes.data() + static_cast<size_t>(inks) * 2 * band.stride;
  for (int32_t p = 0; p < inks; ++p) band.rowValid[p][0] = band.rowValid[p][1] = 1;
  const bool blankKind = kind == kThreshBlankSingleRow || kind == kThreshBlankTwoRow || kind == kThreshBlankTwoRowAux;
  band.ink10Index = blankKind ? inks - 1 : -1;
  band.rowsIdentical = oneRow ? 1 : 0;
  std::vector<uint32_t> aux(static_cast<size_t>(256 * ((inks + 3) / 4)), 0x01020304u);

  const SeparationKernel kernel = ThreshKernel(kind, inks, mode == 3);
  // Copying the struct copies the pointer to the nodes and not the nodes themselves, so the cached
  // LUT keeps its zero thresholds and has to stay alive, which LutFor ensures.
  PreparedLut lut = *LutFor(inks).lut; // the shared nodes, thresholds of this run's own
  // Mode 3 has no entry in kThreshLevels, hence the range test ahead of the lookup.
  lut.inkThresholds[0] = mode < 3 ? kThreshLevels[mode] : 0;
  // Only the always-triggering mode uses a second ink. Index 2 exists in every run, since the
  // smallest ink count is 4.
  lut.inkThresholds[2] = mode == 1 ? 255 : 0;
  const PreparedLut* luts[64];
  for (auto& l : luts) l = &lut;
  const int32_t rowCount = oneRow ? 1 : 2;
  for (auto _ : state) {
    const uint8_t* table[8];
    for (int c = 0; c < 8; ++c) table[c] = input[oneRow ? 0 : c / 4].data() + c % 4;
    const uint8_t** cell = table;
    const uint8_t* attributeRows[2] = {attributes[0].data(), attributes[oneRow ? 0 : 1].data()};
    kernel(luts, aux.data(), &band, 0x9E3779B9u, 4, 1, factor, &cell, attributeRows, 1, 0, pixels);
    benchmark::DoNotOptimize(planes.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSeparationColumns} * rowCount);
}

// Three ink counts, two kinds of input and four modes make 24 runs for each registration.
#define THRESH_ARGS ArgsProduct({{4, 8, 12}, {0, 1}, {0, 1, 2, 3}})->ArgNames({"inks", "random", "mode"})
BENCHMARK_CAPTURE(BM_ThreshSeparation, SingleRow_f2, kThreshSingleRow, 2)->THRESH_ARGS;
BENCHMARK_CAPTURE(BM_ThreshSeparation, TwoRow_f1, kThreshTwoRow, 1)->THRESH_ARGS;
BENCHMARK_CAPTURE(BM_ThreshSeparation, TwoRow_f2, kThreshTwoRow, 2)->THRESH_ARGS;
BENCHMARK_CAPTURE(BM_ThreshSeparation, Scaled_0x20001, kThreshScaled, 0x20001)->THRESH_ARGS;
BENCHMARK_CAPTURE(BM_ThreshSeparation, TwoRowAux_f1, kThreshTwoRowAux, 1)->THRESH_ARGS;
BENCHMARK_CAPTURE(BM_ThreshSeparation, TwoRowAux_f2, kThreshTwoRowAux, 2)->THRESH_ARGS;
BENCHMARK_CAPTURE(BM_ThreshSeparation, BlankSingleRow_f2, kThreshBlankSingleRow, 2)->THRESH_ARGS;
BENCHMARK_CAPTURE(BM_ThreshSeparation, BlankTwoRow_f1, kThreshBlankTwoRow, 1)->THRESH_ARGS;
BENCHMARK_CAPTURE(BM_ThreshSeparation, BlankTwoRow_f2, kThreshBlankTwoRow, 2)->THRESH_ARGS;
BENCHMARK_CAPTURE(BM_ThreshSeparation, BlankTwoRowAux_f1, kThreshBlankTwoRowAux, 1)->THRESH_ARGS;

} // namespace

// The shared tone tables: building the ink-limit set (k inks, 1000 x 256 levels each) and one
// sum layer, beside a memcpy of the bytes they write; the per-pixel limit read beside a plain
// sum of k bytes; the plane mask on a two-line, four-ink 2-bit band beside a memcpy of the band.
#include "PlaneMask.h"
#include "common/ToneLutBuilder.h"
#include "common/ToneTables.h"

namespace {

// Setup data for k inks: codes 1 to k, equal magnitudes and dg0 values that climb by 5. For k = 4
// they are 80, 85, 90 and 95.
struct ToneInks {
  std::vector<int32_t> magnitudes, dg0, dg255, codes;
  explicit ToneInks(int32_t k) {
    for (int32_t i = 0; i < k; ++i) {
      magnitudes.push_back(1024);
      dg0.push_back(80 + 5 * i);
      dg255.push_back(100);
      codes.push_back(i + 1);
    }
  }
  void Setup(tone::ToneLutBuilder& b) const {
    const int32_t n = static_cast<int32_t>(codes.size());
    // The same code list is passed twice, each time with its length n, so both lists name the same
    // inks in the same order.
    b.Setup(magnitudes.data(), dg0.data(), dg255.data(), n, codes.data(), n, codes.data());
  }
};

// The builder is created and set up inside the loop, so its cost is part of the figure; only the
// two large buffers are allocated beforehand.
void BM_ToneBuildLimit(benchmark::State& state) {
  const int32_t k = static_cast<int32_t>(state.range(0));
  const ToneInks inks(k);
  std::vector<uint8_t> set(tone::kLimitSetBytes);
  std::vector<int32_t> permille(static_cast<size_t>(k) * tone::kPermilleEntriesPerInk);
  for (auto _ : state) {
    tone::ToneLutBuilder builder;
    inks.Setup(builder);
    set[0] = 0;
    // The buffer is reused, so its first four bytes are set back to the zeros they had in the new
    // vector before each build. The rest keeps what the previous build left.
    std::memset(set.data(), 0, 4);
    builder.BuildLimit(250, set.data(), permille.data(), static_cast<int32_t>(permille.size()));
    benchmark::DoNotOptimize(set.data());
  }
}
BENCHMARK(BM_ToneBuildLimit)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_ToneBuildLimitBytesCopy(benchmark::State& state) {
  const size_t k = static_cast<size_t>(state.range(0));
  // Per ink the level and amount tables, plus the permille entries at four bytes each, as they are
  // 32-bit integers.
  const size_t bytes = k * (tone::kLimitLevelStride + tone::kLimitAmountStride) + k * 4 * tone::kPermilleEntriesPerInk;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
  }
}
BENCHMARK(BM_ToneBuildLimitBytesCopy)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// Builds a layer from a new builder every time, so setup is included as in BM_ToneBuildLimit.
void BM_ToneSumLayer(benchmark::State& state) {
  const ToneInks inks(4);
  std::vector<uint8_t> layers(tone::kLayerSetBytes);
  for (auto _ : state) {
    tone::ToneLutBuilder builder;
    inks.Setup(builder);
    builder.AddLayer(1, 80, 0, 0, layers.data(), 0);
    benchmark::DoNotOptimize(layers.data());
  }
}
BENCHMARK(BM_ToneSumLayer)->Unit(benchmark::kMillisecond);

// Returns count pixels of k interleaved bytes. The fixed seed makes the limit read and the plain
// sum work on identical pixels.
std::vector<uint8_t> RandomPixels(size_t count, int32_t k) {
  std::mt19937 rng(7);
  std::vector<uint8_t> pixels(count * static_cast<size_t>(k));
  for (uint8_t& p : pixels) p = static_cast<uint8_t>(rng());
  return pixels;
}

// Times only the use of the limit table: the build is done once before the loop, and LimitTable is
// asked for only after BuildLimit has run.
void BM_ToneLimitRead(benchmark::State& state) {
  const int32_t k = static_cast<int32_t>(state.range(0));
  const ToneInks inks(k);
  std::vector<uint8_t> set(tone::kLimitSetBytes);
  std::vector<int32_t> permille(static_cast<size_t>(k) * tone::kPermilleEntriesPerInk);
  tone::ToneLutBuilder builder;
  inks.Setup(builder);
  builder.BuildLimit(150, set.data(), permille.data(), static_cast<int32_t>(permille.size()));
  const std::vector<uint8_t> source = RandomPixels(kLine, k);
  std::vector<uint8_t> pixels = source;
  for (auto _ : state) {
    // Apply gets writable pixels, so each pass starts from a new copy of the source. The copy is
    // inside the timing, and BM_ToneLimitReadPlainSum makes the same one to keep the two
    // comparable.
    std::memcpy(pixels.data(), source.data(), source.size());
    int64_t total = 0;
    // Adding up the results and handing the total to DoNotOptimize keeps the calls from being
    // removed.
    for (size_t p = 0; p < kLine; ++p) total += builder.LimitTable()->Apply(pixels.data() + p * k);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kLine);
}
BENCHMARK(BM_ToneLimitRead)->Arg(4)->Arg(8);

void BM_ToneLimitReadPlainSum(benchmark::State& state) {
  const int32_t k = static_cast<int32_t>(state.range(0));
  const std::vector<uint8_t> source = RandomPixels(kLine, k);
  std::vector<uint8_t> pixels = source;
  for (auto _ : state) {
    std::memcpy(pixels.data(), source.data(), source.size());
    int64_t total = 0;
    for (size_t p = 0; p < kLine; ++p)
      for (int32_t i = 0; i < k; ++i) total += pixels[p * k + i];
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kLine);
}
BENCHMARK(BM_ToneLimitReadPlainSum)->Arg(4)->Arg(8);

// A ready mask with a band to apply it to. The out member points into the band vector, so the
// struct is used where it was built and is not copied.
struct MaskBand {
  halftone::PlaneMask mask;
  std::vector<uint8_t> band;
  HTIF_DO_OUTPUT out{};
  // Four 2-bit pixels to a byte: 23,000 bytes for one ink on one line.
  int32_t rowBytes = kLine / 4;
  MaskBand() {
    // The image list stores only the address, so the object is static and outlives the
    // constructor.
    static IMAGE_INFO image{};
    const std::vector<halftone::Code18Image> images = {{0, &image}};
    // Four groups of four numbers. The third number of each runs from 1 to 4, like the ink codes
    // set below, and the fourth is 0x01 for the first two groups and 0x02 for the others.
    const int32_t tuples[] = {0, 0, 1, 0x01, 0, 0, 2, 0x01, 0, 0, 3, 0x02, 0, 0, 4, 0x02};
    mask.Setup(tuples, 4, images, 0, 2, kLine, 2, 720, 720);
    std::vector<uint8_t> row = RandomPixels(kLine, 1);
    mask.CopyLine(0, row.data(), 0, kLine, kLine, 0, 0);
    mask.CopyLine(0, row.data(), 0, kLine, kLine, 1, 0);
    band.assign(static_cast<size_t>(4) * 2 * rowBytes, 0xFF);
    out.outputData = band.data();
    out.outputLineNum = 2;
    out.inkNum = 4;
    out.outputLineSize = rowBytes * 4;
    // Each ink's two lines lie together, so the next ink starts 46,000 bytes on. Four inks fill
    // the 184,000 bytes of the band exactly.
    out.inkOffset = 2 * rowBytes;
    for (int32_t m = 0; m < 4; ++m) out.inkCode[m] = m + 1;
  }
};

// Apply works on the band in place and the band is not refilled, so later iterations run over what
// the earlier ones left.
void BM_PlaneMaskApply(benchmark::State& state) {
  MaskBand b;
  for (auto _ : state) {
    b.mask.Apply(&b.out);
    benchmark::DoNotOptimize(b.band.data());
  }
  // This pair reports bytes per second over the whole band, not pixels as the kernels above do.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.band.size()));
}
BENCHMARK(BM_PlaneMaskApply);

void BM_PlaneMaskBandCopy(benchmark::State& state) {
  MaskBand b;
  std::vector<uint8_t> to(b.band.size());
  for (auto _ : state) {
    std::memcpy(to.data(), b.band.data(), to.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.band.size()));
}
BENCHMARK(BM_PlaneMaskBandCopy);

} // namespace

// The separation kernels with 16-bit ink planes (SepCmyk16, SepRgb16) on a 92,000-column output
// line: every kind at CMYK 4, 8, 16 and RGB 1, 4, 16 inks, 8- and 16-bit input, flat patches and
// random images, counted in output pixels (columns x band rows), beside a memcpy of the output.
#include "Sep16Dispatch.h"

namespace {

// One LUT type for both input models, chosen by the channel count. It sets no gamma curves, so
// those fields stay zero.
struct Separation16Lut {
  RandomDenseLut nodes;
  std::unique_ptr<PreparedLut> lut = std::make_unique<PreparedLut>();

  // The node count, 32^4 for CMYK or 64^3 for RGB, times one word per two inks. CMYK with 16 inks
  // needs 8 words per node, 32 MB in all.
  Separation16Lut(int32_t channels, int32_t inks)
      : nodes((channels == 4 ? size_t{1} << 20 : size_t{1} << 18) * static_cast<size_t>((inks + 1) / 2),
              static_cast<uint32_t>(inks * channels)) {
    std::memset(lut.get(), 0, sizeof(PreparedLut));
    const uint32_t last = channels == 4 ? 31u << 16 : 63u << 16;
    lut->inputDimension = channels;
    lut->denseLut = nodes.data();
    lut->denseGridCount = channels == 4 ? 32 : 64;
    lut->wordsPerPoint = (inks + 1) / 2;
    lut->elementSize = 2;
    // Grid positions carry 16 fraction bits here, against 8 in the LUTs above. For CMYK, level 128
    // gives 1,019,791, which is point 15 plus 36751/65536, and level 255 gives exactly point 31.
    for (int32_t v = 0; v < 256; ++v) lut->preTable[v] = static_cast<uint32_t>(int64_t{v} * last / 255);
  }
};

const Separation16Lut& Lut16For(int32_t channels, int32_t inks) {
  static std::map<int32_t, std::unique_ptr<Separation16Lut>> luts;
  // Channels and inks are merged into one key, 416 for CMYK with 16 inks and 316 for RGB. The keys
  // stay distinct as long as ink counts are below 100.
  auto& entry = luts[channels * 100 + inks];
  if (!entry) entry = std::make_unique<Separation16Lut>(channels, inks);
  return *entry;
}

// range(0) inks, range(1) random, range(2) input sample bytes (1 or 2).
void BM_Separation16(benchmark::State& state, int32_t channels, SeparationCase kind, int32_t factor) {
  const int32_t inks = static_cast<int32_t>(state.range(0));
  const bool random = state.range(1) != 0;
  const int32_t size = static_cast<int32_t>(state.range(2));
  const int32_t pixels = factor == 0x20001 ? 2 * kSeparationColumns : kSeparationColumns / factor;
  const bool oneRow = kind == kSingleRow;
  std::mt19937 rng(13);
  std::vector<uint8_t> input[2], attributes[2];
  for (int r = 0; r < 2; ++r) {
    input[r].resize(static_cast<size_t>(pixels) * channels * size);
    attributes[r].assign(static_cast<size_t>(pixels) * size, 0);
    for (size_t i = 0; i < input[r].size(); ++i) {
      // Both bytes of a 16-bit sample get the value of their sample, not of their byte position. A
      // flat 60 thus becomes 0x3C3C, the same relative level as in the 8-bit run, in either byte
      // order.
      const size_t sample = i / size;
      input[r][i] = random ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(60 + 40 * (sample % channels));
    }
  }
  BandBuffer band{};
  band.planeCount = inks;
  // Counted in samples and not bytes: 92,004 per row, in a vector of 16-bit elements. The
  // attribute offset below is in the same unit.
  band.stride = (kSeparationColumns + 4) / 4 * 4;
  band.sampleSize = 2;
  std::vector<uint16_t> planes(static_cast<size_t>(inks + 1) * 2 * band.stride);
  band.planes = planes.data();
  band.attributes = planes.data() + static_cast<size_t>(inks) * 2 * band.stride;
  for (int32_t p = 0; p < inks; ++p) band.rowValid[p][0] = band.rowValid[p][1] = 1;
  band.rowsIdentical = oneRow ? 1 : 0;
  // A word holds two 16-bit inks, so there is one block of 256 entries for every two inks, rounded
  // up.
  std::vector<uint32_t> aux(static_cast<size_t>(256 * ((inks + 1) / 2)), 0x01020304u);

  const FamilyTablePair tables =
      SeparationTables(channels == 4 ? SeparationFamily::Cmyk16 : SeparationFamily::Rgb16, DetectedKernelIsa());
  KernelDispatchTable table = kind == kTwoRowAux ? tables.aux : tables.main;
  // Rows are found by ink count without an end test, so the registered counts must be in both the
  // main and the aux table.
  const KernelDispatchRow* row = table;
  while (row->inkCount != inks) ++row;
  SeparationKernel kernel = kind == kSingleRow ? row->singleRow : kind == kScaled ? row->scaled : row->twoRow;
  const Separation16Lut& lut = Lut16For(channels, inks);
  const PreparedLut* luts[64];
  for (auto& l : luts) l = lut.lut.get();
  const int32_t rowCount = oneRow ? 1 : 2;
  for (auto _ : state) {
    const uint8_t* rows[8];
    // Offsets are in bytes, hence the factor size. With RGB and two-byte samples, entry 4 is row 1
    // at byte 2. RGB sets six of the eight entries.
    for (int c = 0; c < 2 * channels; ++c) rows[c] = input[oneRow ? 0 : c / channels].data() + (c % channels) * size;
    const uint8_t** cell = rows;
    const uint8_t* attributeRows[2] = {attributes[0].data(), attributes[oneRow ? 0 : 1].data()};
    kernel(luts, aux.data(), &band, 0x9E3779B9u, channels, size, factor, &cell, attributeRows, 1, 0, pixels);
    benchmark::DoNotOptimize(planes.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSeparationColumns} * rowCount);
}

void BM_Separation16OutputCopy(benchmark::State& state) {
  const int32_t inks = static_cast<int32_t>(state.range(0));
  // The last factor is the two bytes of each output sample, so a line is twice as large as in the
  // 8-bit copy.
  const size_t bytes = static_cast<size_t>(inks + 1) * 2 * kSeparationColumns * 2;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSeparationColumns} * 2);
}

// The plain loop beside the scaled CMYK members on random input: the four node reads of each
// output pixel (two pixels of two samples) from the same table, at random, summed word by word.
void BM_Separation16NodeReads(benchmark::State& state) {
  const int32_t inks = static_cast<int32_t>(state.range(0));
  const Separation16Lut& lut = Lut16For(4, inks);
  const size_t words = static_cast<size_t>((inks + 1) / 2);
  const int64_t items = int64_t{kSeparationColumns} * 2;
  std::mt19937 rng(17);
  std::vector<uint32_t> node(static_cast<size_t>(items) * 4);
  // The indexes are drawn before the timed loop, which keeps the generator out of the result. The
  // mask keeps them below 1 << 20, the number of CMYK nodes.
  for (auto& n : node) n = rng() & ((1u << 20) - 1);
  const uint32_t* table = lut.nodes.data();
  for (auto _ : state) {
    uint64_t sum = 0;
    // 184,000 output pixels with four reads each make 736,000 scattered node visits per pass, and
    // the words of one node are read in sequence.
    for (uint32_t n : node) {
      const uint32_t* at = table + size_t{n} * words;
      for (size_t w = 0; w < words; ++w) sum += at[w];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * items);
}

// The third list is the input sample size, giving 12 runs for each registration.
#define CMYK16_ARGS ArgsProduct({{4, 8, 16}, {0, 1}, {1, 2}})->ArgNames({"inks", "random", "bytes"})
#define RGB16_ARGS ArgsProduct({{1, 4, 16}, {0, 1}, {1, 2}})->ArgNames({"inks", "random", "bytes"})
BENCHMARK_CAPTURE(BM_Separation16, Cmyk16_SingleRow_f2, 4, kSingleRow, 2)->CMYK16_ARGS;
BENCHMARK_CAPTURE(BM_Separation16, Cmyk16_TwoRow_f1, 4, kTwoRow, 1)->CMYK16_ARGS;
BENCHMARK_CAPTURE(BM_Separation16, Cmyk16_TwoRow_f2, 4, kTwoRow, 2)->CMYK16_ARGS;
BENCHMARK_CAPTURE(BM_Separation16, Cmyk16_Scaled_0x20001, 4, kScaled, 0x20001)->CMYK16_ARGS;
BENCHMARK_CAPTURE(BM_Separation16, Cmyk16_TwoRowAux_f1, 4, kTwoRowAux, 1)->CMYK16_ARGS;
BENCHMARK_CAPTURE(BM_Separation16, Cmyk16_TwoRowAux_f2, 4, kTwoRowAux, 2)->CMYK16_ARGS;
BENCHMARK_CAPTURE(BM_Separation16, Rgb16_SingleRow_f2, 3, kSingleRow, 2)->RGB16_ARGS;
BENCHMARK_CAPTURE(BM_Separation16, Rgb16_TwoRow_f1, 3, kTwoRow, 1)->RGB16_ARGS;
BENCHMARK_CAPTURE(BM_Separation16, Rgb16_TwoRow_f2, 3, kTwoRow, 2)->RGB16_ARGS;
BENCHMARK_CAPTURE(BM_Separation16, Rgb16_Scaled_0x20001, 3, kScaled, 0x20001)->RGB16_ARGS;
BENCHMARK_CAPTURE(BM_Separation16, Rgb16_TwoRowAux_f1, 3, kTwoRowAux, 1)->RGB16_ARGS;
BENCHMARK_CAPTURE(BM_Separation16, Rgb16_TwoRowAux_f2, 3, kTwoRowAux, 2)->RGB16_ARGS;
BENCHMARK(BM_Separation16OutputCopy)->Arg(1)->Arg(4)->Arg(8)->Arg(16)->ArgName("inks");
BENCHMARK(BM_Separation16NodeReads)->Arg(8)->Arg(16)->ArgName("inks");

} // namespace
