// Seeds for the TDFF harnesses, written by the TDFF builder: files with every element class,
// nested directories and both byte orders. Usage: seeds_tdff_load FOLDER (or seeds_tdff_direct)
#include <cstdio>
#include <exception>
#include <string>

#include "SeedFolder.h"
#include "testkit/TdffBuilder.h"

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  try {
    testkit::TdffBuilder all;
    const uint16_t record[6] = {1, 2, 3, 4, 5, 6};
    const uint32_t pair[2] = {7, 8};
    all.Bytes({1}, {1, 2, 3}).Bytes({2}, {1, 2, 3, 4, 5}).Int16s({3}, {-1, 2, 3}).Int32s({4, 1}, {1, 2, 3})
        .Int64s({4, 2}, {-7}).Reals({4, 3, 1}, {0.5}).String({4, 3, 2}, "seed").Set({5}, kTdffRecord, 1, record)
        .Set({6}, kTdffUPair, 1, pair).Directory({7}).Int32s({8}, {});
    testkit::TdffBuilder small;
    small.Int32({0x40000007, 0x40001001, 1, 0x40003064}, 1).String({0x40000001}, "PMID");
    all.Save(folder + "/all-little", kTdffLittleEndianMark);
    all.Save(folder + "/all-big", kTdffBigEndianMark);
    small.Save(folder + "/small", kTdffLittleEndianMark);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
