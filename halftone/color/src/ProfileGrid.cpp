// The profile route of the colour converter, over the ICC module's transform API.
#include "color/ProfileGrid.h"

#include <climits>
#include <cstring>
#include <new>

#include "color/TetraGrid.h"
#include "icc/IccProfile.h"
#include "icc/transform/IccTransformApi.h"
#include "lut/LutTableView.h"

namespace color {

int32_t IccRouteSettings::SetProfileMemory(const uint8_t* bytes, uint32_t length) {
  memoryProfile_.clear();
  profileCount = 0;
  if (bytes == nullptr || length == 0 || length > uint32_t(INT32_MAX)) return 1;
  memoryProfile_.assign(bytes, bytes + length);
  profileCount = 1;
  return 0;
}

int32_t IccRouteSettings::Transform(const int32_t* in, int32_t* out, int32_t pixels) {
  if (profileCount != 1 || pixels <= 0 || (channels != 3 && channels != 4)) return 1;
  const int64_t samples = int64_t(pixels) * channels;
  if (samples * 2 > INT32_MAX) return 1;
  const icc::IccProfileSource source{icc::kIccSourceMemory, memoryProfile_.data(), int32_t(memoryProfile_.size())};
  icc::IccProfile* profile = nullptr;
  if (icc::IccOpenProfile(&source, &profile) != 0) return 1;
  icc::IccProfileEntry entry{profile, profileIntent};
  std::vector<uint16_t> inSamples(static_cast<size_t>(samples)), outSamples(static_cast<size_t>(samples));
  std::vector<uint8_t> in8, out8;
  if (depth == 1) {
    in8.resize(size_t(samples) * 2);
    out8.resize(size_t(samples) * 2);
    for (int64_t i = 0; i < samples; ++i) in8[size_t(i)] = uint8_t(in[i]);
  } else {
    for (int64_t i = 0; i < samples; ++i) inSamples[size_t(i)] = uint16_t(in[i]);
  }
  icc::IccTransformOptions options{};
  options.flags = icc::kIccOptBlackHandling;
  icc::IccTransform* transform = nullptr;
  int32_t failed = icc::IccCreateTransform(&entry, profileCount, level, &options, &transform) != 0;
  icc::IccContext* context = nullptr;
  if (!failed) {
    const int32_t stride = int32_t(samples * 2);
    const icc::IccLineFormat format{pixels, 1, stride, stride, inputFormat, channels, outputFormat, channels};
    failed = icc::IccCreateContext(transform, &format, contextFlags, &context) != 0;
  }
  if (!failed) {
    const void* lineIn = depth == 1 ? static_cast<const void*>(in8.data()) : inSamples.data();
    void* lineOut = depth == 1 ? static_cast<void*>(out8.data()) : outSamples.data();
    failed = icc::IccTransformLines(context, 1, lineIn, lineOut) != 0;
  }
  if (context && icc::IccDeleteContext(context) != 0) failed = 1;
  if (transform) {
    // The transform leaves its auxiliary transforms and curve sets to its caller.
    for (icc::IccTransform** aux : {&transform->auxSaturation, &transform->auxAbsolute, &transform->auxLinkAbsolute})
      if (*aux != nullptr) {
        icc::IccDeleteTransform(*aux);
        *aux = nullptr;
      }
    for (icc::IccCurveSet** curves : {&transform->inputCurves, &transform->outputCurves})
      if (*curves != nullptr) {
        icc::IccFreeAuxTable(*curves);
        *curves = nullptr;
      }
    if (icc::IccDeleteTransform(transform) != 0) failed = 1;
  }
  icc::IccFreeProfile(profile);
  if (failed) return 1;
  for (int64_t i = 0; i < samples; ++i) out[i] = depth == 1 ? out8[size_t(i)] : outSamples[size_t(i)];
  return 0;
}

int32_t ProfileGrid::SetProfile(const uint8_t* bytes, uint32_t length) {
  if (bytes == nullptr) return kRouteMissing;
  profile_ = bytes;
  profileLength_ = length;
  return 0;
}

int32_t ProfileGrid::Run(lut::LutTableView& view) {
  try {
    const int32_t r = Prepare(view);
    return r != 0 ? r : StoreValues(view);
  } catch (const std::bad_alloc&) {
    return kRouteNoMemory;
  } catch (...) {
    return kRouteOther;
  }
}

int32_t ProfileGrid::Prepare(lut::LutTableView& view) {
  inputChannels_ = view.InputChannels();
  outputChannels_ = view.OutputChannels();
  if (inputChannels_ != 3 && inputChannels_ != 4) return kRouteChannels;
  if (outputChannels_ <= 0) return kRouteMissing;
  // Counts in 64 bits: a grid past the i32 range is refused, not wrapped.
  int64_t nodes = 1;
  axes_.assign(size_t(inputChannels_), {});
  for (int32_t i = 0; i < inputChannels_; ++i) {
    const int32_t g = view.GridPoints(i);
    if (g <= 0) return kRouteMissing;
    gridPoints_[i] = uint32_t(g);
    nodes *= g;
    if (nodes > INT32_MAX) return kRouteNoMemory;
    for (int32_t j = 0; j < g; ++j) axes_[size_t(i)].push_back(view.CurveValue(i, j));
  }
  if (nodes * inputChannels_ > INT32_MAX || nodes * outputChannels_ > INT32_MAX) return kRouteNoMemory;
  nodeCount_ = nodes;
  coords_.assign(size_t(nodes * inputChannels_), 0);
  nodeValues_.assign(size_t(nodes), std::vector<double>(size_t(outputChannels_)));
  for (int64_t node = 0; node < nodes; ++node) {
    int64_t rest = node;
    for (int32_t i = inputChannels_ - 1; i >= 0; --i) {
      coords_[size_t(node * inputChannels_ + i)] = int32_t(axes_[size_t(i)][size_t(rest % gridPoints_[i])]);
      rest /= gridPoints_[i];
    }
    const int32_t* values = view.NodeValues(uint64_t(node));
    if (values == nullptr) return kRouteMissing;
    for (int32_t c = 0; c < outputChannels_; ++c) nodeValues_[size_t(node)][size_t(c)] = values[c];
  }
  if (const int32_t r = TransformCoordinates(view.depthMode); r != 0) return r;

  std::vector<const double*> positions(static_cast<size_t>(inputChannels_)), values(static_cast<size_t>(nodes));
  for (int32_t i = 0; i < inputChannels_; ++i) positions[size_t(i)] = axes_[size_t(i)].data();
  for (int64_t n = 0; n < nodes; ++n) values[size_t(n)] = nodeValues_[size_t(n)].data();
  newValues_.assign(size_t(nodes * outputChannels_), 0);
  std::vector<double> point(static_cast<size_t>(inputChannels_)), result(static_cast<size_t>(outputChannels_));
  const auto store = [&](int64_t n) {
    for (int32_t c = 0; c < outputChannels_; ++c)
      newValues_[size_t(n * outputChannels_ + c)] = int32_t(result[size_t(c)] + 0.5);
  };
  const auto load = [&](int64_t n) {
    for (int32_t i = 0; i < inputChannels_; ++i) point[size_t(i)] = coords_[size_t(n * inputChannels_ + i)];
  };
  if (inputChannels_ == 3) {
    TetraGrid3 grid;
    if (grid.Build(uint32_t(outputChannels_), gridPoints_, positions.data(), values.data(), false) != 0)
      return kRouteNoMemory;
    for (int64_t n = 0; n < nodes; ++n) {
      load(n);
      grid.Evaluate(point.data(), result.data());
      store(n);
    }
  } else {
    TetraGrid4 grid;
    if (grid.Build(4, uint32_t(outputChannels_), gridPoints_, positions.data(), values.data()) != 0)
      return kRouteNoMemory;
    for (int64_t n = 0; n < nodes; ++n) {
      load(n);
      grid.Evaluate(point.data(), result.data());
      store(n);
    }
  }
  return 0;
}

int32_t ProfileGrid::TransformCoordinates(int32_t depth) {
  IccRouteSettings settings;
  settings.channels = inputChannels_;
  settings.depth = depth;
  settings.inputFormat = settings.outputFormat =
      inputChannels_ == 3 ? (depth == 2 ? 4 : 0) : (depth == 2 ? 11 : 9);
  if (settings.SetProfileMemory(profile_, profileLength_) != 0) return kRouteMissing;
  std::vector<int32_t> result(coords_.size());
  if (settings.Transform(coords_.data(), result.data(), int32_t(nodeCount_)) != 0) return kRouteMissing;
  coords_ = std::move(result);
  return 0;
}

int32_t ProfileGrid::StoreValues(lut::LutTableView& view) {
  if (newValues_.empty()) return kRouteMissing;
  return view.SetTableValues(newValues_.data()) ? 0 : kRouteNotStored;
}

} // namespace color
