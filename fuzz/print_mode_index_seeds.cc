// Seeds of the print-mode index harness: the sample mode table, a small one and selection tables.
#include "SeedFolder.h"
#include "testkit/EngineResources.h"
#include "testkit/EngineSampleSet.h"

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  testkit::ModeTableSpec small;
  small.rows.resize(2);
  small.rows[1].inkSet = "22";
  small.listB = "10 Plain @\r\nMatte";
  const bool ok =
      fuzzseed::WriteSeed(folder, "sample_modes", testkit::TextBytes(testkit::ModeTableText(testkit::SampleModeTable()))) &&
      fuzzseed::WriteSeed(folder, "small_modes", testkit::TextBytes(testkit::ModeTableText(small))) &&
      fuzzseed::WriteSeed(folder, "selection",
                          testkit::SelectionTableBytes(3, {{"MW720", 1}, {"MW1440", 2}}, {{"0", 0}},
                                                       {{1, 2, 1, 255, {12, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}}));
  return ok ? 0 : 1;
}
