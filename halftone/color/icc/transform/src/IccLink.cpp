// One LUT side read into an element tree, flattened and sampled into the transform's CLUT.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "icc/IccElement.h"
#include "icc/IccStages.h"
#include "icc/transform/IccTransformApi.h"

namespace icc {
namespace {

// Grid size per input from the sampling level (the linker's "otherwise" column).
int32_t GridForLevel(int32_t level, bool cmykInput, int32_t maxGrid) {
  switch (level) {
  case 0: case 1: return cmykInput ? 9 : 17;
  case 2: return cmykInput ? 17 : (maxGrid < 33 ? maxGrid : 33);
  default: return maxGrid;
  }
}

int32_t LargestClutGrid(const IccStageList& list) {
  int32_t grid = 17;
  for (int32_t i = 0; i < list.count; ++i) {
    const IccStageRecord& r = list.records[i];
    if (r.type == kIccStageClut && r.gridSizes && r.gridSizes[0] > grid) grid = r.gridSizes[0];
  }
  return grid > 65 ? 65 : grid;
}

// The A2B0 tag of `profile` as a flattened record list.
class LutSide {
 public:
  int32_t Read(IccProfile* profile) {
    IccHeaderRecord header;
    if (IccReadHeader(profile->stream, &header) != 0) return kIccNotUsable;
    dataCode_ = IccSpaceCode(header.colorSpace);
    pcsCode_ = IccSpaceCode(header.pcs);
    if (dataCode_ == 0 || pcsCode_ == 0) return kIccNotUsable;
    IccTagSlot* slot = IccLoadTag(profile->tagTable, "A2B0");
    if (!slot) return kIccNotUsable;
    std::vector<uint8_t> raw(slot->data, slot->data + slot->size);
    IccReleaseTag(slot);
    int32_t size = 0;
    if (IccParseTag(profile, int32_t(raw.size()), raw.data(), &size, nullptr) != 0 || size <= 0) return kIccNotUsable;
    record_.assign((size_t(size) + 7) / 8, 0);
    if (IccParseTag(profile, int32_t(raw.size()), raw.data(), &size, record_.data()) != 0) return kIccNotUsable;
    if (IccElementListInit(&chain_.list) != 0) return kIccNoMemory;
    listMade_ = true;
    IccGetMajorVersion(profile, &chain_.majorVersion);
    IccElement* input =
        IccAddElement(&chain_.list, kIccNodeJoin, 0, IccChannelsOfSpaceCode(dataCode_), dataCode_, pcsCode_);
    chain_.output = IccElementsFromLutTag(input, reinterpret_cast<const IccTagRecord*>(record_.data()),
                                          &chain_.list, dataCode_, pcsCode_);
    if (!chain_.output) return kIccNotUsable;
    IccSetElementPrecision(chain_.output);
    if (IccFlattenElements(&chain_, 1, &stages_) != 0) return kIccNotUsable;
    flattened_ = true;
    return kIccOk;
  }
  ~LutSide() {
    if (flattened_) IccFreeStages(&stages_);
    if (listMade_) IccFreeElementList(&chain_.list);
  }
  IccStageList& Stages() { return stages_; }
  int32_t DataCode() const { return dataCode_; }
  int32_t PcsCode() const { return pcsCode_; }

 private:
  int32_t dataCode_ = 0, pcsCode_ = 0;
  std::vector<uint64_t> record_;
  IccElementChain chain_{};
  IccStageList stages_{};
  bool listMade_ = false, flattened_ = false;
};

} // namespace

int32_t IccLinkProfiles(IccProfileEntry* entries, int32_t count, int32_t level, const IccTransformOptions* options,
                        IccTransform** out) {
  if (!out) return kIccBadArgument;
  *out = nullptr;
  if (!entries || !options || count != 1 || !entries[0].profile) return kIccNotSupported;
  if (level < 0 || level > 4 || level == 3) return kIccNotSupported;
  int32_t deviceClass = 0;
  const int32_t classResult = IccGetDeviceClass(entries[0].profile, &deviceClass);
  if (classResult != 0) return classResult;
  if (deviceClass != kIccClassLink && deviceClass != kIccClassAbstract) return kIccNotSupported;
  LutSide side;
  if (const int32_t r = side.Read(entries[0].profile); r != 0) return r;

  auto* transform = static_cast<IccTransform*>(std::calloc(1, sizeof(IccTransform)));
  auto* stage = static_cast<IccTransformStage*>(std::calloc(1, sizeof(IccTransformStage)));
  if (!transform || !stage) {
    std::free(transform);
    std::free(stage);
    return kIccNoMemory;
  }
  transform->stageCount = 1;
  transform->inputSpace = IccElementSpaceOfCode(side.DataCode());
  transform->outputSpace = IccElementSpaceOfCode(side.PcsCode());
  transform->options = *options;
  transform->samplingLevel = level;
  transform->stage = stage;
  IccGetMajorVersion(entries[0].profile, &transform->majorVersion);
  stage->kind = kIccStageSampled;

  IccStageList& records = side.Stages();
  const bool cmykInput = records.count > 0 && records.records[0].inputSpace == kIccSpaceCmyk;
  const int32_t grid = GridForLevel(level, cmykInput, LargestClutGrid(records));
  int32_t grids[15];
  for (int32_t& g : grids) g = grid;
  uint32_t evaluator = kEvalLine;
  if ((level == 2 || level == 4) && !(options->flags & kIccOptNoGrayCorrection)) evaluator |= kEvalGrayAxis;
  const bool rgbToRgb = records.count > 0 && records.records[0].inputSpace == kIccSpaceRgb &&
                        records.records[records.count - 1].outputSpace == kIccSpaceRgb;
  int32_t result = kIccOk;
  SamplingPlan plan{kGridUniform, 2, 16, grids, {}};
  if (rgbToRgb && level != 0) {
    const GridRequest request{2, 16, grids};
    result = BuildAdaptiveInputTables(request, records, &stage->tables);
    if (result == 0) plan = {kGridTabled, 2, 16, nullptr, stage->tables};
  }
  if (result == 0) result = EvaluateStages(plan, records, evaluator, &stage->clut, 0);
  if (result == 0 && stage->tables.tables) stage->clut.nodePositions = stage->tables.tables;
  if (result != 0) {
    IccDeleteTransform(transform);
    return result;
  }
  *out = transform;
  return kIccOk;
}

int32_t IccCreateTransform(IccProfileEntry* entries, int32_t count, int32_t level,
                           const IccTransformOptions* options, IccTransform** out) {
  return IccLinkProfiles(entries, count, level, options, out);
}

int32_t IccDeleteTransform(IccTransform* transform) {
  if (!transform) return kIccNullObject;
  if (IccTransformStage* stage = transform->stage) {
    if (stage->clut.data) FreeStageData(&stage->clut);
    if (stage->tables.tables) FreeInputTables(&stage->tables);
    std::free(stage);
  }
  std::free(transform);
  return kIccOk;
}

} // namespace icc
