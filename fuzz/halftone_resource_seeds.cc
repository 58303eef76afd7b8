// Seeds for fuzz_halftone_resource: the sample halftone resource, a replacement table and the
// two hand-assembled images. Usage: seeds_halftone_resource FOLDER
#include "SeedFolder.h"
#include "testkit/HalftoneResources.h"
#include "testkit/TdffBuilder.h"

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  testkit::HalftoneResourceSpec small;
  small.resources = {{7, {1, 2, 3}}, {9, {9}}};
  small.int32Items = {{12, {100000, -2, 7}}};
  small.controllerItem = {0x21};
  testkit::TdffBuilder table;
  for (int32_t id = 100; id < 114; ++id) table.Bytes({testkit::kHalftoneResourceTag, id}, {static_cast<uint8_t>(id)});
  bool ok = fuzzseed::WriteSeed(folder, "sample", testkit::HalftoneResourceImage(testkit::SampleHalftoneResourceSpec()));
  ok = fuzzseed::WriteSeed(folder, "small", testkit::HalftoneResourceImage(small)) && ok;
  ok = fuzzseed::WriteSeed(folder, "table14", table.Image()) && ok;
  ok = fuzzseed::WriteSeed(folder, "hand-bytes", testkit::HandAssembledByteItems()) && ok;
  ok = fuzzseed::WriteSeed(folder, "hand-int32", testkit::HandAssembledInt32Item()) && ok;
  return ok ? 0 : 1;
}
