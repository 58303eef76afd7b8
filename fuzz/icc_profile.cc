// ICC profiles from arbitrary bytes: the profile is opened from memory, every tag is parsed in
// both passes (which must agree on the size), lookup-table tags and the matrix/TRC curves are
// built into element trees in both directions, and the trees are flattened into stage records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "icc/IccElement.h"
#include "IccTagParse.h"
#include "icc/IccProfile.h"
#include "icc/IccStages.h"

namespace {

using namespace icc;

using icc_fuzz::Parse;
using icc_fuzz::Parsed;

// Builds a chain from `build` over an input node, flattens it and frees everything.
template <class Build> void Chain(int32_t inCode, int32_t outCode, int32_t version, Build build) {
  IccElementChain chain{};
  if (IccElementListInit(&chain.list) != 0) return;
  chain.majorVersion = version;
  IccElement* input = IccAddElement(&chain.list, kIccNodeJoin, 0, IccChannelsOfSpaceCode(inCode), inCode, outCode);
  if (input != nullptr) {
    chain.output = build(input, &chain.list);
    if (chain.output != nullptr) {
      IccSetElementPrecision(chain.output);
      IccStageList stages{};
      if (IccFlattenElements(&chain, 1, &stages) == 0) IccFreeStages(&stages);
    }
  }
  IccFreeElementList(&chain.list);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0x7FFFFFFF) return 0;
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
      Chain(dataCode, pcsCode, version, lut);
      Chain(pcsCode, dataCode, version, back);
    }
  }
  Parsed trc[3];
  if (Parse(profile, "rTRC", trc[0]) && Parse(profile, "gTRC", trc[1]) && Parse(profile, "bTRC", trc[2])) {
    const IccTagRecord* tags[3] = {trc[0].Record(), trc[1].Record(), trc[2].Record()};
    for (int32_t invert = 0; invert < 2; ++invert)
      Chain(kIccSigRgb, kIccSigXyz, version, [&](IccElement* in, IccElementList* list) {
        return IccMatrixShaperElements(in, list, kIccSigRgb, kIccSigXyz, tags, invert);
      });
  }
  IccFreeProfile(profile);
  return 0;
}
