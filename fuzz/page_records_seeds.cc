// Seeds for fuzz_page_records: pages and bands the checks accept, from the page builder.
// Usage: seeds_page_records FOLDER
#include <string>

#include "PageRecordBytes.h"
#include "SeedFolder.h"

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  bool ok = true;

  testkit::ChartShape shape;
  shape.patches = 10;
  shape.resX = shape.resY = 720;
  ok = fuzzseed::WriteSeed(folder, "chart", pagebytes::Serialize(testkit::MakeChartPage(shape),
                                                                  testkit::MakeChartBand(shape, 0, 8))) && ok;

  testkit::PageBuilder b;
  b.Paper(0, 100, 100).Image(2, {51}, 100, 64).Image(3, {100, 218}, 100, 64, 720, 720, 2).Image(4, {17}, 100, 64, 720, 720, 1);
  b.Conversion(0, {100}, 0).CustomParam(624, {50, 100}).Conversion(1, {101, 239}, 4).CustomParamF64(656, {512.0});
  b.Conversion(0, {200}, 0).CustomParam(625, {30});
  b.OutGroup({100}, {0, 1, 2}).ColorConvertChannel(2, {0, 1}, {10, 20});
  testkit::Page page = b.Build();
  testkit::Band band = testkit::MakeBand({{0, 0, 100, 8}, {0, 0, 100, 8}}, 4, 4);
  band.areas[0].clip_rect = {0, 0, 50, 8};
  band.areas[1].clip_rect = {10, 0, 60, 8};
  ok = fuzzseed::WriteSeed(folder, "groups", pagebytes::Serialize(page, band)) && ok;
  return ok ? 0 : 1;
}
