// Seeds for fuzz_pmi_file, written by the PMI builder: print modes with value sets and tables,
// thresholds, declarations, overrides and rules. Usage: seeds_pmi_file FOLDER
#include <cstdio>
#include <exception>
#include <string>

#include "SeedFolder.h"
#include "testkit/PmiBuilder.h"

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  try {
    testkit::PmiBuilder b("PMID", 3);
    b.ModeMask(1).PrintMode(1, 2, 3, 4, 1).PrintMode(5, 0, 3, 0).ModeValue(1, 770, {720}).SetValue(2, 771, {1, 2})
        .SetValue(2, 1570, {0}).TableValue(3, 772, {1}).TableValue(4, 773, {0}).Thresholds(4, 774, {{10, 1}, {0, 2}})
        .InfoIds({770, 771, 772, 774}).ValueIds({770, 772});
    testkit::PmiDeclaration d = testkit::PmiDeclaration::Int32(770, "RES", 720);
    d.valueCheck = 1;
    d.valueRanges = {{1, 2880}};
    d.countCheck = 1;
    d.countRanges = {{1, 1}};
    testkit::PmiOverride o;
    o.id = 770;
    o.valueCheck = 2;
    o.valueList = {720, 1440};
    o.defaultValues = std::vector<int32_t>{1440};
    b.Declare(d).Declare(testkit::PmiDeclaration::String(262, "PM", "a")).Override(1, o);
    b.Rule(0, 1, {{770, {720}}}, {{771, {3}}});
    b.Save(folder + "/pmi", kTdffLittleEndianMark);
    b.Save(folder + "/pmi-big", kTdffBigEndianMark);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
