// Transforms from arbitrary profile bytes: one to three profiles opened, linked at levels 0-4
// with an option word from a table, bound to a line format, one line converted, everything
// deleted again (leaks and stray accesses are the findings).
// Levels 0-2 and 4 sample a table link on a grid of 9-33 points an input (33^4 nodes for CMYK at
// level 0: seconds an input). Such a link runs at its level for the few inputs LinkCost.h lets
// through and otherwise at level 3, where a caller gets the same records kept and evaluated
// directly: profile reading, side walk, element chains and the line kernels are explored by every
// input, the sampling grids by a share that keeps their cost to a few nodes an input. Links
// without a table (matrix/TRC, gray) always run at the level asked for.
#include <cstdint>
#include <vector>

#include "IccTransformInput.h"
#include "LinkCost.h"
#include "icc/transform/IccTransformApi.h"

namespace {

using namespace icc;

constexpr uint32_t kOptionWords[16] = {0x2, 0x0, 0x1, 0x4, 0x8, 0x1 | 0x2, 0x10, 0x20 | 0x40, 0x100, 0x200 | 0x400,
                                       0x1000000, 0x2000000, 0x1000000 | 0x1000, 0x2000000 | 0x1000, 0x2 | 0x200,
                                       0x1 | 0x8 | 0x400};

int32_t FormatOf(int32_t space, int32_t depth) {
  switch (space) {
  case kIccSpaceGray: return depth ? 21 : 15;
  case kIccSpaceRgb: return depth ? 4 : 0;
  case kIccSpaceLab: return depth ? 14 : 12;
  case kIccSpaceXyz: return depth ? 30 : 28;
  default: return depth ? 11 : 9;
  }
}

// A gray stage samples its records at 2^bits points: 16-bit lines take 65536 (a second or so
// over a printer's table), so they get a share too.
void RunLine(IccTransform* t, uint8_t selector, uint32_t hash) {
  const bool grayStage = t->stage->kind == kIccStageGray;
  const int32_t depth = (selector & 1) && (!grayStage || icc_fuzz::RunsItsGrid(hash >> 7, 65536));
  const int32_t width = 1 + (selector >> 1 & 7);
  const int32_t inChannels = t->inputSpace == kIccSpaceCmyk ? 4 : t->inputSpace == kIccSpaceGray ? 1 : 3;
  const int32_t outChannels = t->outputSpace == kIccSpaceCmyk ? 4 : t->outputSpace == kIccSpaceGray ? 1 : 3;
  const int32_t bytes = depth ? 2 : 1;
  const IccLineFormat f{width, 1, width * inChannels * bytes, width * 4 * bytes,
                        FormatOf(t->inputSpace, depth), inChannels,
                        (t->options.flags & kIccOptMarkOutput) ? 15 : FormatOf(t->outputSpace, depth), outChannels};
  const int32_t flags = (selector & 0x10) ? 0x1 : 0;
  IccContext* context = nullptr;
  if (IccCreateContext(t, &f, flags | ((selector & 0x20) ? 0x600 : 0), &context) != 0) return;
  std::vector<uint8_t> in(size_t(f.inputStride)), out(size_t(f.outputStride));
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 37 + selector);
  IccTransformLines(context, 1, in.data(), out.data());
  IccDeleteContext(context);
}

// The grid a sampled link at `level` ends on (an upper estimate where the tables' own grids or
// the sides decide), over the link's input channels.
uint64_t SampledNodes(int32_t level, uint32_t flags, int32_t channels) {
  int32_t grid = 17;
  if (flags & kIccOptMarkOutput) grid = level == 0 ? 17 : level == 1 ? 33 : 66;
  else if (level == 0 || (level == 2 && channels != 4)) grid = 33;
  return icc_fuzz::GridNodes(grid, channels);
}

constexpr uint32_t kCmykInkOptions = kIccOptBlackHandling | kIccOptCyanPure | kIccOptMagentaPure | kIccOptYellowPure;

// The link this input runs (see LinkCost.h): as asked where no large grid is sampled. A CMYK pair
// with ink options always samples 17^4 proof and ink tables, whatever the level: without its
// share of the hash it runs without those options. A table link runs at level 3, the direct
// records, when its grid has no share; so does a matrix/TRC link, whose context samples curves.
void ChooseLink(const std::vector<IccProfileEntry>& entries, uint32_t hash, int32_t* level, uint32_t* flags) {
  const int32_t firstChannels = icc_fuzz::DataChannels(entries[0].profile);
  if (entries.size() == 2 && (*flags & kCmykInkOptions) && firstChannels == 4 &&
      icc_fuzz::DataChannels(entries[1].profile) == 4 && !icc_fuzz::RunsItsGrid(hash, 4 * icc_fuzz::GridNodes(17, 4)))
    *flags &= ~kCmykInkOptions;
  // Black point compensation probes the output profile Lab to Lab on a 17^3 grid.
  if ((*flags & kIccOptBlackPoint) && !icc_fuzz::RunsItsGrid(hash >> 3, 2 * icc_fuzz::GridNodes(17, 3)))
    *flags &= ~kIccOptBlackPoint;
  if (*level == 3) return;
  const bool mark = *flags & kIccOptMarkOutput;
  bool table = mark || entries.size() >= 3, gray = false, colour = false;
  for (const IccProfileEntry& e : entries) {
    table = table || icc_fuzz::HasTableSide(e.profile);
    (icc_fuzz::DataChannels(e.profile) == 1 ? gray : colour) = true;
  }
  uint64_t nodes = 0;
  if (table || (gray && colour)) {
    const bool pcsInput = entries.size() == 1 && (*flags & (kIccOptMarkOutput | kIccOptPcsToDevice));
    nodes = SampledNodes(*level, *flags, pcsInput ? 3 : firstChannels);
  } else if (colour) {
    nodes = 3 * 65536; // a matrix/TRC context samples its output curves on 65536 points a channel
  } else {
    return; // gray curves: 2^bits points a context, see RunLine
  }
  if (!icc_fuzz::RunsItsGrid(hash, nodes)) *level = 3;
}

void DeleteAll(IccTransform* t) {
  if (!t) return;
  for (IccTransform* aux : {t->auxSaturation, t->auxAbsolute, t->auxLinkAbsolute})
    if (aux) IccDeleteTransform(aux);
  IccFreeAuxTable(t->inputCurves);
  IccFreeAuxTable(t->outputCurves);
  IccDeleteTransform(t);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  icc_fuzz::TransformInput input;
  if (size > (1u << 20) || !icc_fuzz::SplitTransformInput(data, size, &input)) return 0;
  std::vector<IccProfile*> profiles;
  std::vector<IccProfileEntry> entries;
  for (size_t i = 0; i < input.profiles.size(); ++i) {
    const auto& bytes = input.profiles[i];
    const IccProfileSource source{kIccSourceMemory, bytes.data(), int32_t(bytes.size())};
    IccProfile* p = nullptr;
    if (IccOpenProfile(&source, &p) != 0) break;
    profiles.push_back(p);
    entries.push_back({p, int32_t(input.intents >> (2 * i) & 3)});
  }
  if (entries.size() == input.profiles.size()) {
    IccTransformOptions options{};
    options.flags = kOptionWords[input.options & 15];
    int32_t level = input.level % 5;
    const uint32_t hash = icc_fuzz::InputHash(data, size);
    ChooseLink(entries, hash, &level, &options.flags);
    options.combineMode = input.options >> 4 & 1;
    options.markValue = (input.options & 0x20) ? 200 : -1;
    for (int k = 0; k < 5; ++k) options.engineParams[k] = 100 + 40 * k;
    IccTransform* t = nullptr;
    IccCreateTransform(entries.data(), int32_t(entries.size()), level, &options, &t);
    if (t) RunLine(t, input.context, hash);
    DeleteAll(t);
  }
  for (IccProfile* p : profiles) IccFreeProfile(p);
  return 0;
}
