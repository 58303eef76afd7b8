// Seeds for fuzz_command_resource: the sample printer's "commands.res" and builder files of every
// version with every kind of item. Usage: seeds_command_resource FOLDER
#include <string>

#include "SeedFolder.h"
#include "testkit/CommandResourceBuilder.h"

namespace {

testkit::CommandResourceBuilder EveryKind(const char* version) {
  testkit::CommandResourceBuilder b(version);
  b.Group(2).Command().Literal({0x1B, '(', 'U'}).Length(2, 5, {2, 0, 0}).Parameter(0x11, {4, 0, 2})
      .Parameter(0x29, {6, 1, 0}, 8, 1, ' ').Repeat({0, 1}, 3).Checksum(0, 4, {1, 0, 0});
  b.Command().Parameter(0x37, {9, 0, 0}).Parameter(0x45, {7, 1, 2}).Checksum(0, 1, {8, 0, 0});
  b.Group(4).Command().Literal({0x0D}).Parameter(0x53, {6, 0, 0}, 4, 0, 0);
  return b;
}

} // namespace

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  bool ok = fuzzseed::WriteSeed(folder, "commands.res", testkit::SampleCommandResource().Build());
  for (const char* version : {"100", "101", "110"})
    ok = fuzzseed::WriteSeed(folder, std::string("every-kind-") + version, EveryKind(version).Build()) && ok;
  return ok ? 0 : 1;
}
