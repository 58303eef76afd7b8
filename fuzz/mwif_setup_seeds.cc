// Seeds of fuzz_mwif_setup: the sample printer's page, the same in per-head mode with a second
// page, and in both modes a page whose lines are so wide that no line ring of them can be had.
#include "MwifSetupInput.h"
#include "SeedFolder.h"

namespace {

// Value 1568 as 0xFFFF bits a dot over 2047 columns at 1440 dpi: lines of some 33 MB.
std::vector<uint8_t> WithUnbufferableLines(std::vector<uint8_t> in) {
  const auto put = [&](size_t at, uint16_t v) {
    in[at] = static_cast<uint8_t>(v & 0xFF);
    in[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put(3 * 2 + 1, 1440);                  // value 770
  put(3 * 8 + 1, 0xFFFF);                // value 1568
  put(mwiffuzz::kValueBytes + 0, 720);   // image_res_x
  put(mwiffuzz::kValueBytes + 4, 2047);  // image_size_x
  return in;
}

} // namespace

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  std::vector<uint8_t> single = mwiffuzz::SampleInput();
  std::vector<uint8_t> perHead = single;
  perHead[1] = 0; // value 314 = 0
  perHead[mwiffuzz::kValueBytes + 14] = 1;
  perHead[mwiffuzz::kValueBytes + 16] |= 0x40; // and a second page
  const bool ok = fuzzseed::WriteSeed(folder, "sample-single", single) &&
                  fuzzseed::WriteSeed(folder, "sample-per-head", perHead) &&
                  fuzzseed::WriteSeed(folder, "unbufferable-single", WithUnbufferableLines(single)) &&
                  fuzzseed::WriteSeed(folder, "unbufferable-per-head", WithUnbufferableLines(perHead));
  return ok ? 0 : 1;
}
