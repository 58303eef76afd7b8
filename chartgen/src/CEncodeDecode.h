#pragma once
// The double-gamma curve of one ink: parameters a (level 0 side) and b (level 255 side) map an
// 8-bit level i to f(i) = 6502500 i / ((a - b)(255 - i)^2 + 65025 b + 1), the identity when a
// equals b. The inverse table gives, for a value v from 1 to 256, the level that f maps to v.
#include <array>
#include <cstddef>
#include <cstdint>

namespace chartgen {

class CEncodeDecode {
public:
  CEncodeDecode(double a, double b);
  virtual ~CEncodeDecode() = default;

  // False when a differs from b and some level's denominator is 0 or below: f would divide by
  // zero or turn negative.
  static bool Accepts(double a, double b);

  double Level(int32_t i) const;
  // inv[0] is 0; inv[v] for v from 1 to 256.
  double Inverse(int32_t v) const { return inverse_[static_cast<size_t>(v)]; }
  bool Identity() const { return a_ == b_; }

private:
  double a_;
  double b_;
  std::array<double, 257> inverse_{};
};

} // namespace chartgen
