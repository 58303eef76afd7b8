// Seeds for fuzz_multi_layer: white multi-layer pages the checks accept (white and colour,
// colour and white, colour-white-colour, one group), each with a band.
// Usage: seeds_multi_layer FOLDER
#include <string>

#include "PageRecordBytes.h"
#include "SeedFolder.h"

namespace {

std::vector<uint8_t> Seed(uint8_t type, const testkit::Page& page, const testkit::Band& band) {
  std::vector<uint8_t> bytes = {type};
  const std::vector<uint8_t> records = pagebytes::Serialize(page, band);
  bytes.insert(bytes.end(), records.begin(), records.end());
  return bytes;
}

testkit::Page Layers(const std::vector<int>& order) {
  testkit::PageBuilder b;
  b.Paper(0, 100, 100);
  int32_t image = 0;
  for (int kind : order) {
    if (kind == 0) {
      b.Image(2, {51}, 100, 64).Conversion(image, {100}, 0);
      b.OutGroup({101}, {image});
    } else {
      b.Image(3, {218}, 100, 64, 720, 720, 1).Conversion(image, {218}, 0).CustomParamF64(656, {800.0});
      b.OutGroup({218}, {image});
    }
    ++image;
  }
  return b.Build();
}

} // namespace

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  bool ok = true;
  const struct {
    const char* name;
    uint8_t type;
    std::vector<int> order; // 0 colour, 1 white
  } pages[] = {{"white_colour", 0, {1, 0}}, {"colour_white", 0, {0, 1}}, {"sandwich", 0, {0, 1, 0}},
               {"type2", 1, {0, 1}},        {"one_group", 1, {0}}};
  for (const auto& p : pages) {
    std::vector<TROV_RECT> rects(p.order.size(), TROV_RECT{0, 0, 100, 8});
    const testkit::Band band = testkit::MakeBand(rects, 4, 4);
    ok = fuzzseed::WriteSeed(folder, p.name, Seed(p.type, Layers(p.order), band)) && ok;
  }
  return ok ? 0 : 1;
}
