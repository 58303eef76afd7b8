// Seeds of the colour chain harness: a parameter header and a chain container of each kind the
// chains read (8-bit RGB with "egry", 16-bit, grey curve, CMYK, toning).
#include "SeedFolder.h"
#include "testkit/ChainContainers.h"

namespace {

std::vector<uint8_t> Seed(std::vector<uint8_t> header, const testkit::ChainContainerSpec& spec) {
  header.resize(24, 0);
  const std::vector<uint8_t> body = testkit::ChainContainer(spec);
  header.insert(header.end(), body.begin(), body.end());
  return header;
}

} // namespace

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  testkit::ChainContainerSpec rgb;
  rgb.egryCodes = {1, 2, 3, 0};
  rgb.egryLevels = {0, 128, 255};
  rgb.egryRows = {{0, 0, 0, 0}, {128, 128, 128, 60}, {255, 255, 255, 200}};
  testkit::ChainContainerSpec wide;
  wide.width = 2;
  wide.gridTable = {0, 32768, 65280};
  testkit::ChainContainerSpec mono;
  mono.monochrome = true;
  testkit::ChainContainerSpec cmyk;
  cmyk.dimension = 4;
  testkit::ChainContainerSpec toning;
  toning.grid = false;
  toning.gama = toning.cdbg0 = toning.mdbg0 = -1;
  toning.abwpCodes = {1, 2, 3};
  toning.abwpLevels = {0, 128, 255};
  toning.abwpRows = {{0, 0, 0}, {30000, 30000, 30000}, {65280, 65280, 65280}};
  toning.inkd = 150;
  for (uint8_t code : {1, 2, 3})
    toning.ctcn.push_back({code, {-50, -20, 20, 50}, {10, 5, 0, 5, 10, 20}});
  // Header: flags, treatment, color_adj (7), abwp_adj (9), duty scale, kind, positions, misc, gammas.
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
      {"rgb", Seed({0x04, 0, 0xFF, 10, 246, 20, 0, 0, 0}, rgb)},
      {"rgb_duty", Seed({0x14, 3, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x02}, rgb)},
      {"rgb16", Seed({0x05, 1, 100, 5, 5, 5, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, rgb)},
      {"wide", Seed({0x85, 4, 0xFF, 246, 10, 0}, wide)},
      {"mono", Seed({0x06, 0, 0xFF, 10}, mono)},
      {"cmyk", Seed({0x14, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x03, 1}, cmyk)},
      {"toning", Seed({0x04, 0, 0xFF, 0, 0, 0, 0, 0, 0, 20, 236, 110, 10, 246, 5, 251, 226, 1}, toning)},
  };
  for (const auto& [name, bytes] : seeds)
    if (!fuzzseed::WriteSeed(folder, name, bytes)) return 1;
  return 0;
}
