// Seeds for fuzz_icc_engine: encoded setups of the route's engines (8- and 16-bit multilinear
// over 3 and 4 inputs), tetrahedral, nearest, one-input rows and a matrix-shaper.
// Usage: seeds_icc_engine FOLDER
#include <string>
#include <vector>

#include "SeedFolder.h"

namespace {

// mode, interp, class, inputs, outputs, mark+1, lab, 5 ink limits, grids..., flags and layouts.
std::vector<uint8_t> Seed(uint8_t mode, uint8_t interp, uint8_t inputs, uint8_t outputs, uint8_t grid,
                          uint8_t inBits, uint8_t outBits, uint8_t inLayout, uint8_t outLayout, uint8_t noise) {
  std::vector<uint8_t> s = {mode, interp, 2, inputs, outputs, 0, 4, 25, 25, 25, 25, 75};
  for (int i = 0; i < inputs; ++i) s.push_back(grid);
  if (inputs == 1) s.push_back(0);
  size_t nodes = 1;
  for (int i = 0; i < inputs; ++i) nodes *= grid;
  for (size_t i = 0; i < nodes * outputs; ++i) {
    s.push_back(uint8_t(i * 37));
    s.push_back(uint8_t(i * 11));
  }
  if (inputs > 0) s.push_back(0); // uniform grid
  for (int i = 0; i < 9; ++i) s.insert(s.end(), {uint8_t(i * 40), uint8_t(i), 4});
  s.push_back(2);                   // rows - 1
  s.insert(s.end(), {1, 1, 1, 1, 1, 1});
  s.push_back(0);                   // no clut curve record
  s.push_back(0);                   // no engine curves
  s.push_back(16);                  // width
  s.push_back(1);                   // lines
  const uint8_t inChannels = inLayout == 7 ? 4 : inLayout == 10 ? 1 : 3;
  const uint8_t outChannels = outLayout == 7 ? 4 : outLayout == 10 ? 1 : 3;
  s.insert(s.end(), {inBits, inLayout, inChannels, uint8_t(inBits == 1 ? 2 : 0), 1});
  s.insert(s.end(), {outBits, outLayout, outChannels, uint8_t(outBits == 1 ? 2 : 0), 1});
  s.insert(s.end(), {noise, 0, 0});
  for (int i = 0; i < 200; ++i) s.push_back(uint8_t(i * 13));
  return s;
}

} // namespace

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  using fuzzseed::WriteSeed;
  bool ok = true;
  // Bits codes: 0 = 8, 1 = 16.
  ok = ok && WriteSeed(folder, "multilinear-8-rgb-rgb", Seed(0, 2, 3, 3, 5, 0, 0, 0, 0, 0));
  ok = ok && WriteSeed(folder, "multilinear-16-cmyk-cmyk", Seed(0, 2, 4, 4, 3, 1, 1, 7, 7, 0));
  ok = ok && WriteSeed(folder, "multilinear-noise-16-8", Seed(0, 2, 3, 4, 4, 1, 0, 0, 7, 1));
  ok = ok && WriteSeed(folder, "tetrahedral-8-16", Seed(0, 1, 3, 3, 5, 0, 1, 0, 0, 0));
  ok = ok && WriteSeed(folder, "nearest-cmyk", Seed(0, 0, 4, 3, 3, 0, 0, 7, 0, 0));
  ok = ok && WriteSeed(folder, "gray-rows", Seed(0, 2, 1, 3, 9, 0, 0, 10, 0, 0));
  ok = ok && WriteSeed(folder, "shaper-16-8", Seed(1, 0, 0, 3, 2, 1, 0, 0, 0, 1));
  return ok ? 0 : 1;
}
