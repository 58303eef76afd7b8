// Seeds for fuzz_tiff_patch: small chart images of every kind the loader reads.
// Usage: seeds_tiff_patch FOLDER
#include <string>

#include "SeedFolder.h"
#include "testkit/TiffWriter.h"

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  struct Seed {
    const char* name;
    uint16_t samples, bits, compression, predictor;
    uint32_t rowsPerStrip;
  } seeds[] = {
      {"cmyk.tif", 4, 8, 1, 1, 0},     {"cmyk-lzw.tif", 4, 8, 5, 2, 3}, {"ink.tif", 1, 8, 1, 1, 2},
      {"ink-lzw.tif", 1, 8, 5, 1, 4},  {"deep.tif", 4, 16, 1, 1, 0},
  };
  for (const Seed& s : seeds) {
    testkit::TiffFormat format;
    format.width = 40;
    format.height = 12;
    format.samplesPerPixel = s.samples;
    format.bitsPerSample = s.bits;
    format.compression = s.compression;
    format.predictor = s.predictor;
    format.rowsPerStrip = s.rowsPerStrip;
    format.xResolution = format.yResolution = 10.0f; // a small canvas
    std::vector<uint8_t> pixels(size_t{format.width} * format.height * s.samples * s.bits / 8);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37);
    std::string error;
    if (!testkit::WriteTiff(folder + "/" + s.name, format, pixels, error)) return 1;
  }
  return 0;
}
