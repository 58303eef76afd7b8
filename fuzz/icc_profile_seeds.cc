// Seeds for fuzz_icc_profile: the test writer's profiles of every class and lookup-table type,
// and Debian's colord profiles when the test script has fetched them. Usage: seeds_icc_profile FOLDER
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SeedFolder.h"
#include "testkit/IccWriter.h"

namespace tw = testkit::icc;

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  using fuzzseed::WriteSeed;
  bool ok = true;
  for (int version : {2, 4}) {
    const std::string v = std::to_string(version);
    ok = ok && WriteSeed(folder, "link-rgb-rgb-" + v, tw::LinkProfile(version, "RGB ", "RGB "));
    ok = ok && WriteSeed(folder, "link-cmyk-cmyk-" + v, tw::LinkProfile(version, "CMYK", "CMYK"));
    ok = ok && WriteSeed(folder, "link-rgb-cmyk-" + v, tw::LinkProfile(version, "RGB ", "CMYK"));
    ok = ok && WriteSeed(folder, "printer-cmyk-lab-" + v, tw::PrinterProfile(version, "CMYK", "Lab "));
    ok = ok && WriteSeed(folder, "printer-rgb-xyz-" + v, tw::PrinterProfile(version, "RGB ", "XYZ "));
    ok = ok && WriteSeed(folder, "printer-gray-lab-" + v, tw::PrinterProfile(version, "GRAY", "Lab "));
    ok = ok && WriteSeed(folder, "abstract-" + v, tw::AbstractProfile(version));
    ok = ok && WriteSeed(folder, "gray-" + v, tw::GrayProfile(version));
    ok = ok && WriteSeed(folder, "display-para-" + v, tw::MatrixTrcProfile(version, tw::ParaTag(3, {2.4, 0.95, 0.05, 0.08, 0.04})));
    ok = ok && WriteSeed(folder, "display-curv-" + v, tw::MatrixTrcProfile(version, tw::CurvTag(tw::SampleCurve(64, 0))));
  }
#ifdef TROV_ICC_TESTDATA
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(TROV_ICC_TESTDATA, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ok = ok && WriteSeed(folder, "debian-" + entry.path().filename().string(), bytes);
  }
#endif
  return ok ? 0 : 1;
}
