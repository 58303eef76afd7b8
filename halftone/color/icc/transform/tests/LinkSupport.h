#pragma once
// Profiles for the linker's tests: opened profiles kept with their bytes, transforms made and
// deleted with every auxiliary piece, and lines run through a context.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "icc/transform/IccTransformApi.h"
#include "testkit/ColordProfiles.h"
#include "testkit/IccWriter.h"

namespace icc::test {

namespace tw = testkit::icc;

inline tw::Bytes ColordProfile(const std::string& name) { return tw::ReadColordProfile(name); }

class OpenedProfile {
 public:
  explicit OpenedProfile(tw::Bytes bytes) : bytes_(std::move(bytes)) {
    const IccProfileSource source{kIccSourceMemory, bytes_.data(), int32_t(bytes_.size())};
    opened_ = IccOpenProfile(&source, &profile_);
  }
  ~OpenedProfile() { IccFreeProfile(profile_); }
  OpenedProfile(const OpenedProfile&) = delete;
  OpenedProfile& operator=(const OpenedProfile&) = delete;
  IccProfile* get() const { return profile_; }
  int32_t opened() const { return opened_; }
  const tw::Bytes& bytes() const { return bytes_; }

 private:
  tw::Bytes bytes_;
  IccProfile* profile_ = nullptr;
  int32_t opened_ = -1;
};

// Deletes a transform with its auxiliary transforms and curve sets, as the caller must.
inline void DeleteAll(IccTransform* t) {
  if (!t) return;
  for (IccTransform** aux : {&t->auxSaturation, &t->auxAbsolute, &t->auxLinkAbsolute}) {
    if (*aux) IccDeleteTransform(*aux);
    *aux = nullptr;
  }
  IccFreeAuxTable(t->inputCurves);
  IccFreeAuxTable(t->outputCurves);
  t->inputCurves = t->outputCurves = nullptr;
  IccDeleteTransform(t);
}

struct TransformDeleter {
  void operator()(IccTransform* t) const { DeleteAll(t); }
};
using TransformPtr = std::unique_ptr<IccTransform, TransformDeleter>;

inline TransformPtr Create(std::vector<IccProfileEntry> entries, int32_t level, uint32_t flags, int32_t* result,
                           int32_t combineMode = 0) {
  IccTransformOptions options{};
  options.flags = flags;
  options.combineMode = combineMode;
  options.markValue = -1;
  IccTransform* t = nullptr;
  *result = IccCreateTransform(entries.data(), int32_t(entries.size()), level, &options, &t);
  return TransformPtr(t);
}

// One line of `in` (samples in 0..2^bits - 1) through a context of the given formats.
inline std::vector<uint16_t> RunFormats(IccTransform* t, int32_t inFormat, int32_t inChannels, int32_t outFormat,
                                        int32_t outChannels, int32_t bits, const std::vector<uint16_t>& in,
                                        int32_t contextFlags = 0) {
  const int32_t width = int32_t(in.size()) / inChannels;
  const int32_t bytes = bits == 8 ? 1 : 2;
  const IccLineFormat f{width, 1, width * inChannels * bytes, width * outChannels * bytes,
                        inFormat, inChannels, outFormat, outChannels};
  IccContext* context = nullptr;
  const int32_t made = IccCreateContext(t, &f, contextFlags, &context);
  EXPECT_EQ(made, 0);
  if (made != 0) return {};
  std::vector<uint16_t> out(size_t(width) * size_t(outChannels));
  if (bits == 8) {
    std::vector<uint8_t> in8(in.begin(), in.end()), out8(out.size());
    EXPECT_EQ(IccTransformLines(context, 1, in8.data(), out8.data()), 0);
    out.assign(out8.begin(), out8.end());
  } else {
    EXPECT_EQ(IccTransformLines(context, 1, in.data(), out.data()), 0);
  }
  EXPECT_EQ(IccDeleteContext(context), 0);
  return out;
}

} // namespace icc::test
