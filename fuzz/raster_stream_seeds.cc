// Seeds for fuzz_raster_stream: the printer byte streams assembled by hand for the decoder's tests.
// Usage: seeds_raster_stream FOLDER
#include <string>

#include "SeedFolder.h"
#include "testkit/RasterStreamSamples.h"

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  for (const auto& [name, bytes] : testkit::HandAssembledRasterStreams()) {
    if (!fuzzseed::WriteSeed(folder, name, bytes)) return 1;
  }
  return 0;
}
