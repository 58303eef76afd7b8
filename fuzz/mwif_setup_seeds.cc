// Seeds of fuzz_mwif_setup: the sample printer's page, and the same in per-head mode with a second page.
#include "MwifSetupInput.h"
#include "SeedFolder.h"

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  std::vector<uint8_t> single = mwiffuzz::SampleInput();
  std::vector<uint8_t> perHead = single;
  perHead[1] = 0; // value 314 = 0
  perHead[mwiffuzz::kValueBytes + 14] = 1;
  perHead[mwiffuzz::kValueBytes + 16] |= 0x40; // and a second page
  const bool ok = fuzzseed::WriteSeed(folder, "sample-single", single) && fuzzseed::WriteSeed(folder, "sample-per-head", perHead);
  return ok ? 0 : 1;
}
