// Seeds for fuzz_profile_route: the writer's links and printer profiles behind a LUT selector
// byte, one link block-coded as a print mode's calibration carries it. Usage: seeds_profile_route
// FOLDER
#include <string>
#include <vector>

#include "SeedFolder.h"
#include "testkit/BlockBuilder.h"
#include "testkit/IccWriter.h"

int main(int argc, char** argv) {
  namespace tw = testkit::icc;
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  struct Seed {
    const char* name;
    uint8_t selector;
    tw::Bytes profile;
  } seeds[] = {
      {"rgb-link-8", 0, tw::LinkProfile(2, "RGB ", "RGB ")},
      {"rgb-link-16", 1, tw::LinkProfile(4, "RGB ", "RGB ")},
      {"cmyk-link-8", 2, tw::LinkProfile(2, "CMYK", "CMYK")},
      {"cmyk-link-16", 3, tw::LinkProfile(4, "CMYK", "CMYK")},
      {"rgb-cmyk-link", 0, tw::LinkProfile(2, "RGB ", "CMYK")},
      {"abstract", 0, tw::AbstractProfile(2)},
      {"cmyk-link-coded", 2, testkit::PackBlock(tw::LinkProfile(2, "CMYK", "CMYK"))},
  };
  bool ok = true;
  for (const Seed& s : seeds) {
    std::vector<uint8_t> bytes{s.selector};
    bytes.insert(bytes.end(), s.profile.begin(), s.profile.end());
    ok = ok && fuzzseed::WriteSeed(folder, s.name, bytes);
  }
  return ok ? 0 : 1;
}
