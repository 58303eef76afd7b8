#include "CEncodeDecode.h"

#include <algorithm>

namespace chartgen {

namespace {

constexpr double kTop = 255.0;
constexpr double kTopSquared = 65025.0;
constexpr double kScale = 6502500.0;

} // namespace

bool CEncodeDecode::Accepts(double a, double b) {
  if (a == b) return true;
  // The denominator is linear in (255 - i)^2, which runs from 0 to 65025: its least value is at
  // one end, 65025 b + 1 or 65025 a + 1. Both above 0 also make f strictly increasing.
  return kTopSquared * std::min(a, b) + 1.0 > 0.0;
}

CEncodeDecode::CEncodeDecode(double a, double b) : a_(a), b_(b) {
  if (!Accepts(a, b)) return; // no table for a curve that cannot be evaluated
  int32_t i = 0;
  double current = 0.0; // f(0)
  double previous = 0.0;
  for (int32_t v = 1; v <= 256; ++v) {
    while (v > current && i < 255) {
      previous = current;
      ++i;
      current = Level(i);
    }
    inverse_[static_cast<size_t>(v)] =
        i == 255 ? kTop : ((current - v) * (i - 1) + (v - previous) * i) / (current - previous);
  }
}

double CEncodeDecode::Level(int32_t i) const {
  if (a_ == b_) return i;
  const double rest = kTop - i;
  return kScale * i / ((a_ - b_) * rest * rest + kTopSquared * b_ + 1.0);
}

} // namespace chartgen
