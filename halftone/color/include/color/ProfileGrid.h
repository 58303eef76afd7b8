#pragma once
// The profile route: every node coordinate of a colour LUT goes through one device-link
// profile, and the LUT is re-evaluated at the moved coordinates.
#include <cstdint>
#include <vector>

namespace lut {
class LutTableView;
}

namespace color {

inline constexpr int32_t kRouteMissing = 0x100001;
inline constexpr int32_t kRouteNoMemory = 0x100003;
inline constexpr int32_t kRouteChannels = 0x100004;
inline constexpr int32_t kRouteNotStored = 0x100005;
inline constexpr int32_t kRouteOther = 0x0FFFFFFF;

// One run of the profile through the ICC API on a line of coordinates.
class IccRouteSettings {
public:
  int32_t level = 2;
  int32_t channels = 0;
  int32_t profileIntent = 1;
  int32_t depth = 1;
  int32_t inputFormat = 0, outputFormat = 0;
  int32_t contextFlags = 0;
  int32_t profileCount = 0;

  int32_t SetProfileMemory(const uint8_t* bytes, uint32_t length);
  // 0, or 1 when the profile does not open or any step of the transform fails.
  int32_t Transform(const int32_t* in, int32_t* out, int32_t pixels);

private:
  std::vector<uint8_t> memoryProfile_;
};

class ProfileGrid {
public:
  int32_t SetProfile(const uint8_t* bytes, uint32_t length);
  int32_t Run(lut::LutTableView& view);

private:
  int32_t Prepare(lut::LutTableView& view);
  int32_t StoreValues(lut::LutTableView& view);
  int32_t TransformCoordinates(int32_t depth);

  const uint8_t* profile_ = nullptr;
  uint32_t profileLength_ = 0;
  int32_t inputChannels_ = 0, outputChannels_ = 0;
  uint32_t gridPoints_[4] = {};
  std::vector<std::vector<double>> axes_;
  int64_t nodeCount_ = 0;
  std::vector<int32_t> coords_;
  std::vector<std::vector<double>> nodeValues_;
  std::vector<int32_t> newValues_;
};

} // namespace color
