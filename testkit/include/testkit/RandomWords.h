#pragma once
// Large tables of test values, built at the tree's optimisation level: the sanitized trees build
// a test program's own code unoptimised, where drawing or clearing millions of values one at a
// time takes seconds.
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace testkit {

// The engine's next words.size() outputs, in order: what `for (w : words) w = engine();` gives.
void DrawWords(std::mt19937& engine, std::span<uint32_t> words);

// The engine's next count outputs, in order, each modulo `modulus`.
std::vector<int32_t> DrawValues(std::mt19937& engine, size_t count, uint32_t modulus);

// The xorshift32 stream (13, 17, 5) from state (not 0) into words, in order.
void XorShiftWords(uint32_t state, std::span<uint32_t> words);

// std::uniform_int_distribution<int32_t>(lo, hi)(engine).
int32_t Uniform(std::mt19937& engine, int32_t lo, int32_t hi);

// A value in 0..top drawn so that the ends of the range and small values come up often: 0 or top
// a tenth of the time each, within 9 of either end a tenth each, otherwise uniform.
int32_t EdgyValue(std::mt19937& engine, int32_t top);

// count values in 0..top in runs (1 to 12 long, a fifth of the time 13 to 400) of zeros, of one
// edgy value, or of edgy values drawn one by one.
std::vector<int32_t> RunsOfEdgyValues(std::mt19937& engine, int32_t count, int32_t top);

// count words of 0.
std::vector<uint32_t> ZeroWords(size_t count);

} // namespace testkit
