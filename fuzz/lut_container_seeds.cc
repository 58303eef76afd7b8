// Seeds for the LUT container and colour converter harnesses: builder containers, 8 and 16 bits.
#include "SeedFolder.h"
#include "testkit/EngineResources.h"

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  bool ok = true;
  for (int width : {1, 2})
    for (int dimension : {3, 4}) {
      testkit::LutContainerSpec spec;
      spec.width = width;
      spec.dimension = dimension;
      spec.grid = 3;
      spec.rstp = 1;
      const std::string name = std::string(width == 1 ? "clut" : "wlut") + std::to_string(dimension);
      ok = fuzzseed::WriteSeed(folder, name, testkit::LutContainer(spec)) && ok;
    }
  return ok ? 0 : 1;
}
