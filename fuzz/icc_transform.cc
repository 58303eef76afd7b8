// Transforms from arbitrary profile bytes: one to three profiles opened, linked at levels 0-4
// with an option word from a table, bound to a line format, one line converted, everything
// deleted again (leaks and stray accesses are the findings).
#include <cstdint>
#include <vector>

#include "IccTransformInput.h"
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

void RunLine(IccTransform* t, uint8_t selector) {
  const int32_t depth = selector & 1;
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
    options.combineMode = input.options >> 4 & 1;
    options.markValue = (input.options & 0x20) ? 200 : -1;
    for (int k = 0; k < 5; ++k) options.engineParams[k] = 100 + 40 * k;
    IccTransform* t = nullptr;
    const int32_t level = input.level % 5;
    IccCreateTransform(entries.data(), int32_t(entries.size()), level, &options, &t);
    if (t) RunLine(t, input.context);
    DeleteAll(t);
  }
  for (IccProfile* p : profiles) IccFreeProfile(p);
  return 0;
}
