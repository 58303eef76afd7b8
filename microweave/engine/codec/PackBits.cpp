#include "PackBits.h"

#include <algorithm>
#include <cstdlib>

namespace weave {
namespace {

constexpr size_t kLongestRun = 128;
constexpr size_t kLongestLiteral = 127;

size_t RunAt(const uint8_t* at, size_t available) {
  size_t limit = std::min(available, kLongestRun);
  size_t run = 1;
  while (run < limit && at[run] == at[0]) ++run;
  return run;
}

} // namespace

size_t PackBitsBound(size_t size, int32_t runParameter) {
  if (runParameter == 1 || runParameter == -1) return 2 * size;
  return size + (size + kLongestLiteral - 1) / kLongestLiteral;
}

size_t PackBitsEncode(const uint8_t* input, size_t size, int32_t runParameter, uint8_t* output) {
  const size_t shortest = std::min<size_t>(static_cast<size_t>(std::abs(static_cast<int64_t>(runParameter))), kLongestRun);
  size_t in = 0;
  size_t out = 0;
  size_t knownRun = 0; // run length at `in` already measured by the previous literal
  while (in < size) {
    const size_t remaining = size - in;
    if (remaining < shortest) {
      output[out++] = static_cast<uint8_t>(remaining - 1);
      std::copy(input + in, input + size, output + out);
      out += remaining;
      break;
    }
    size_t run = knownRun != 0 ? knownRun : RunAt(input + in, remaining);
    knownRun = 0;
    if (run >= shortest) {
      output[out++] = static_cast<uint8_t>(1 - static_cast<int>(run));
      output[out++] = input[in];
      in += run;
      continue;
    }
    size_t literal = runParameter > 0 ? shortest : run;
    while (literal < remaining) {
      size_t next = RunAt(input + in + literal, remaining - literal);
      if (next >= shortest) {
        knownRun = next;
        break;
      }
      literal += next;
      if (literal >= kLongestLiteral + 1) {
        knownRun = literal - kLongestLiteral;
        literal = kLongestLiteral;
        break;
      }
    }
    literal = std::min(literal, remaining);
    output[out++] = static_cast<uint8_t>(literal - 1);
    std::copy(input + in, input + in + literal, output + out);
    out += literal;
    in += literal;
  }
  return out;
}

} // namespace weave
