// Writes the sample printer's resource set into OUTDIR.
#include <cstdio>
#include <string>

#include "SampleWriters.h"
#include "platform/FileSystem.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mksamples OUTDIR\n");
    return 2;
  }
  std::string outDir = argv[1];
  if (!platform::CreateDirectories(outDir)) {
    std::fprintf(stderr, "mksamples: cannot create %s\n", outDir.c_str());
    return 1;
  }
  for (const auto& writer : samples::AllSampleWriters()) {
    std::string error;
    if (!writer.write(outDir, error)) {
      std::fprintf(stderr, "mksamples: %s: %s\n", writer.name, error.c_str());
      return 1;
    }
    std::printf("%s\n", writer.name);
  }
  return 0;
}
