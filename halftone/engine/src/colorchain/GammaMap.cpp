// IntegerLog from a table of round(5000 ln p) generated from the primes up to 509, and GammaMap.
#include "GammaMap.h"

#include <array>
#include <cmath>

namespace halftone {
namespace {

// Computes a power curve by comparing sums of scaled prime logarithms: GammaMap counts upwards
// until IntegerLog of the next odd number passes the target. Floating point serves only to fill
// the table, once, on first use.
constexpr int32_t kLargestPrime = 509;
// Must equal the number of primes up to kLargestPrime, since MakePrimeLogs fills the array without
// a bound check.
constexpr int32_t kPrimeCount = 97;
constexpr int64_t kLog255 = 27706;
constexpr int64_t kBias = 63855256;

struct PrimeLog {
  int32_t prime;
  int32_t log;
};

std::array<PrimeLog, kPrimeCount> MakePrimeLogs() {
  std::array<PrimeLog, kPrimeCount> table{};
  int32_t count = 0;
  for (int32_t p = 2; p <= kLargestPrime; ++p) {
    bool prime = true;
    for (int32_t q = 2; q * q <= p; ++q) prime = prime && p % q != 0;
    if (prime) table[static_cast<size_t>(count++)] = {p, static_cast<int32_t>(std::lround(5000.0 * std::log(p)))};
  }
  return table;
}

const std::array<PrimeLog, kPrimeCount>& PrimeLogs() {
  static const std::array<PrimeLog, kPrimeCount> table = MakePrimeLogs();
  return table;
}

} // namespace

int32_t IntegerLog(int32_t a) {
  if (a < 1) return 0;
  int32_t sum = 0;
  for (const PrimeLog& p : PrimeLogs()) {
    while (a % p.prime == 0) {
      a /= p.prime;
      sum += p.log;
    }
    if (a == 1) break;
  }
  return sum;
}

int32_t GammaMap(int32_t a, int32_t r) {
  if (a <= 0) return 0;
  if (a >= 255) return 255;
  const int64_t logA = IntegerLog(a);
  const int64_t b = static_cast<int64_t>(r) * 2048 / 1000;
  int32_t count = 0;
  // k is 2 x count + 1, so steps are tested at their midpoints, and it ends at 509, within the
  // table. For a = 128, r = 1000, k = 255 passes and k = 257 stops: the result is 128.
  for (int32_t k = 1; count < 255; k += 2) {
    if (b * logA < static_cast<int64_t>(IntegerLog(k)) * 2048 + b * kLog255 - kBias) break;
    ++count;
  }
  return count;
}

} // namespace halftone
