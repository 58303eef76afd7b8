// Seeds for fuzz_icc_sampling: the test writer's profiles of every class and lookup-table type
// (their last byte picks the grids and evaluator flags). Usage: seeds_icc_sampling FOLDER
#include <string>

#include "IccWriterSeeds.h"
#include "SeedFolder.h"

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  return fuzzseed::WriteIccWriterSeeds(folder) ? 0 : 1;
}
