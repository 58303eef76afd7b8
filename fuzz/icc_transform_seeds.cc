// Seeds for fuzz_icc_transform: the test writer's profiles alone, in pairs and in threes, with
// option selectors and levels that reach every stage kind (the harness runs most table links at
// level 3, see LinkCost.h). Usage: seeds_icc_transform FOLDER
#include <string>
#include <vector>

#include "IccTransformInput.h"
#include "SeedFolder.h"
#include "testkit/IccWriter.h"

int main(int argc, char** argv) {
  namespace tw = testkit::icc;
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  const tw::Bytes display = tw::MatrixTrcProfile(2, tw::ParaTag(0, {2.2}));
  const tw::Bytes display4 = tw::MatrixTrcProfile(4, tw::CurvTag(tw::SampleCurve(64, 0)));
  const tw::Bytes rgbPrinter = tw::PrinterProfile(2, "RGB ", "Lab ");
  const tw::Bytes cmykPrinter = tw::PrinterProfile(2, "CMYK", "Lab ");
  const tw::Bytes cmykPrinter4 = tw::PrinterProfile(4, "CMYK", "XYZ ");
  const tw::Bytes gray = tw::GrayProfile(2);
  const tw::Bytes abstract = tw::AbstractProfile(4);
  const tw::Bytes link = tw::LinkProfile(2, "RGB ", "RGB ");
  const tw::Bytes cmykLink = tw::LinkProfile(4, "CMYK", "CMYK");
  struct Seed {
    const char* name;
    std::vector<tw::Bytes> profiles;
    uint8_t level, options, intents, context;
  } seeds[] = {
      {"link-l2", {link}, 2, 0, 0, 0},
      {"cmyk-link-l0", {cmykLink}, 0, 0, 0, 1},
      {"display-pair-l1", {display, display4}, 1, 0, 0, 0},
      {"display-pair-l3", {display, display4}, 3, 1, 0xF, 1},
      {"gray-pair", {gray, gray}, 2, 0, 0, 0},
      {"rgb-to-cmyk-bpc", {rgbPrinter, cmykPrinter}, 2, 2, 0x5, 1},
      {"cmyk-pair-ink", {cmykPrinter, cmykPrinter4}, 0, 5, 0, 0x11},
      {"cmyk-pair-pure", {cmykPrinter, cmykPrinter4}, 2, 7, 0, 0},
      {"three", {display, abstract, cmykPrinter}, 0, 0, 0x6, 0},
      {"one-way", {cmykPrinter}, 1, 10, 3, 0},
      {"mark", {rgbPrinter}, 1, 8, 1, 0},
      {"curves", {display, rgbPrinter}, 2, 9, 0, 0x20},
      // Gray input samples a grid of one input: the sampling paths at every level, cheaply.
      {"gray-to-cmyk-l0", {gray, cmykPrinter}, 0, 0, 0, 0},
      {"gray-to-rgb-l2", {gray, rgbPrinter}, 2, 2, 0x5, 1},
      {"gray-to-cmyk-l4", {gray, cmykPrinter4}, 4, 0, 0, 0x11},
  };
  bool ok = true;
  for (const Seed& s : seeds) {
    icc_fuzz::TransformInput in;
    in.level = s.level;
    in.options = s.options;
    in.intents = s.intents;
    in.context = s.context;
    in.profiles = s.profiles;
    ok = ok && fuzzseed::WriteSeed(folder, s.name, icc_fuzz::JoinTransformInput(in));
  }
  return ok ? 0 : 1;
}
