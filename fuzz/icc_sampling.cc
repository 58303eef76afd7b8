// Sampled pipelines from arbitrary profile bytes: lookup-table and matrix/TRC tags are read by the
// profile reader, built into element trees, flattened, and the stage records are sampled by
// EvaluateStages (grids and evaluator flags chosen by the input's last byte), walked line by line
// and searched for their maximum-ink node.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "icc/IccElement.h"
#include "IccTagParse.h"
#include "LinkCost.h"
#include "icc/IccProfile.h"
#include "icc/IccStages.h"
#include "icc/transform/CmykPrecompute.h"
#include "icc/transform/PipelineSampling.h"
#include "icc/transform/StageEvaluation.h"

namespace {

using namespace icc;

using icc_fuzz::Parse;
using icc_fuzz::Parsed;

void Sample(IccStageList& stages, uint8_t selector, bool cmykSteps) {
  if (stages.count < 1) return;
  const int32_t n = ChannelCountOfSpace(stages.records[0].inputSpace);
  if (n < 1) return;
  // Small grids: the sampler's code is the same at every size, and a large grid only repeats the
  // walk per node.
  static constexpr int32_t kGrids[4] = {3, 5, 9, 2};
  int32_t grid = kGrids[selector & 3];
  if (n == 4 && grid > 5) grid = 5;
  if (n > 4) grid = 2 + (selector & 1);
  std::vector<int32_t> grids(size_t(n), grid);
  static constexpr uint32_t kOptions[8] = {kEvalLine,
                                           kEvalLine | kEvalGrayAxis,
                                           kEvalNonNegative,
                                           kEvalLine | kEvalSkipFirstCurve | kEvalSkipLastCurve,
                                           kEvalLine | kEvalLabOut | kEvalEndsInXyz,
                                           kEvalLine | kEvalLabIn,
                                           kEvalLine | kEvalCornerTable,
                                           kEvalNonNegative | kEvalLabOut};
  const uint32_t options = kOptions[(selector >> 2) & 7];
  const int32_t row = (selector >> 5) % (stages.count + 1);
  SamplingPlan plan{kGridUniform, 2, 16, grids.data(), {}};
  SampledClut clut{};
  if (EvaluateStages(plan, stages, options, &clut, row) == 0) {
    if (clut.data == nullptr) std::abort();
    // A CMYK-to-CMYK table goes through the link steps, with itself as a stand-in proof, when it
    // was sampled as the linker samples a CMYK pair (with the corner table): the last step
    // resamples on a fixed 17^4 grid, the most costly thing a CMYK link does (a second or so
    // under the sanitizers): it runs for the inputs LinkCost.h gives a share of that grid.
    if (cmykSteps && clut.inputs == 4 && clut.outputs == 4 && (options & kEvalCornerTable)) {
      const MaxInkNode limit{0, 0, 0, 0, 65535 * 2 + selector * 256};
      PrecomputeCmykLut(clut, clut, limit);
      SampledClut proof{};
      proof.inputSpace = kIccSpaceCmyk;
      proof.outputSpace = kIccSpaceLab;
      ApplyCmykOptions(0x70, proof, clut, 4);
      BuildCmykTable17(clut);
    }
    FreeStageData(&clut);
  }
  MaxInkNode ink{};
  FindMaxInkNode(stages, &ink);
  // Tabled node positions, as the linker chooses them for RGB-to-RGB chains.
  InputTableSet tables{};
  const int32_t nodes[3] = {5, 5, 5};
  if (n == 3 && BuildAdaptiveInputTables({2, 16, nodes}, stages, &tables) == 0) {
    SamplingPlan tabled{kGridTabled, 2, 16, nullptr, tables};
    if (EvaluateStages(tabled, stages, kEvalLine | kEvalGrayAxis, &clut, 0) == 0) FreeStageData(&clut);
    FreeInputTables(&tables);
  }
  const int32_t m = ChannelCountOfSpace(stages.records[stages.count - 1].outputSpace);
  std::vector<uint16_t> in(size_t(8 * n)), out(size_t(8 * (m > 0 ? m : 1)));
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint16_t(i * 7919);
  TransformLineByStages(stages, {16, 16, n, m > 0 ? m : 1}, 8, in.data(), out.data());
}

// Builds a chain from `build` over an input node, flattens it, samples it and frees everything.
template <class Build>
void Chain(int32_t inCode, int32_t outCode, int32_t version, uint8_t selector, bool cmykSteps, Build build) {
  IccElementChain chain{};
  if (IccElementListInit(&chain.list) != 0) return;
  chain.majorVersion = version;
  IccElement* input = IccAddElement(&chain.list, kIccNodeJoin, 0, IccChannelsOfSpaceCode(inCode), inCode, outCode);
  if (input != nullptr) {
    chain.output = build(input, &chain.list);
    if (chain.output != nullptr) {
      IccSetElementPrecision(chain.output);
      IccStageList stages{};
      if (IccFlattenElements(&chain, 1, &stages) == 0) {
        Sample(stages, selector, cmykSteps);
        IccFreeStages(&stages);
      }
    }
  }
  IccFreeElementList(&chain.list);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0x7FFFFFFF) return 0;
  const uint8_t selector = data[size - 1];
  const bool cmykSteps = icc_fuzz::RunsItsGrid(icc_fuzz::InputHash(data, size), 2 * icc_fuzz::GridNodes(17, 4));
  std::vector<uint8_t> block(data, data + size);
  const IccProfileSource source{kIccSourceMemory, block.data(), static_cast<int32_t>(size)};
  IccProfile* profile = nullptr;
  if (IccOpenProfile(&source, &profile) != 0) {
    if (profile != nullptr) std::abort();
    return 0;
  }
  IccHeaderRecord header;
  IccReadHeader(profile->stream, &header);
  const int32_t dataCode = IccSpaceCode(header.colorSpace), pcsCode = IccSpaceCode(header.pcs);
  int32_t version = 0;
  IccGetMajorVersion(profile, &version);

  for (int32_t i = 0; i < IccTagCount(profile) && i < 64; ++i) {
    IccTagInfo info;
    if (IccGetTagInfo(profile, i, &info) != 0) std::abort();
    Parsed tag;
    if (!Parse(profile, info.signature, tag)) continue;
    const int32_t type = tag.Record()->typeIndex;
    if (type == kIccTypeMft1 || type == kIccTypeMft2 || type == kIccTypeMab || type == kIccTypeMba) {
      auto lut = [&](IccElement* in, IccElementList* list) { return IccElementsFromLutTag(in, tag.Record(), list, dataCode, pcsCode); };
      auto back = [&](IccElement* in, IccElementList* list) { return IccElementsFromLutTag(in, tag.Record(), list, pcsCode, dataCode); };
      Chain(dataCode, pcsCode, version, selector, cmykSteps, lut);
      Chain(pcsCode, dataCode, version, selector, cmykSteps, back);
    }
  }
  Parsed trc[3];
  if (Parse(profile, "rTRC", trc[0]) && Parse(profile, "gTRC", trc[1]) && Parse(profile, "bTRC", trc[2])) {
    const IccTagRecord* tags[3] = {trc[0].Record(), trc[1].Record(), trc[2].Record()};
    for (int32_t invert = 0; invert < 2; ++invert)
      Chain(kIccSigRgb, kIccSigXyz, version, selector, cmykSteps, [&](IccElement* in, IccElementList* list) {
        return IccMatrixShaperElements(in, list, kIccSigRgb, kIccSigXyz, tags, invert);
      });
  }
  IccFreeProfile(profile);
  return 0;
}
