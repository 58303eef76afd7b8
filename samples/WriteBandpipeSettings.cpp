// The sample printer's settings file for bandpipe64: the modules and resources beside it, named
// as a Windows installation names them (".\" paths, ".dll" modules mapped to the ".so" beside).
#include <fstream>
#include <string>

#include "SampleWriters.h"
#include "platform/FileSystem.h"

namespace samples {

const char* const kBandpipeSettings =
    "// bandpipe64 settings of the sample printer\n"
    "HT=.\\dotscreen64.dll\n"
    "MW=.\\passweave64.dll\n"
    "AM=.\\libinkmeter.dll\n"
    "CR=.\\commands.res\n"
    "C3=.\\commands.res\n"
    "PM=.\\pmi.tdf\n"
    "HR=.\\halftone.tdf\n"
    "MR=.\\weave.bin\n"
    "AR=.\\inkmeter.res\n";

bool WriteBandpipeSettings(const std::string& outDir, std::string& error) {
  const std::string path = platform::JoinPath(outDir, "bandpipe64.ini");
  std::ofstream out(path, std::ios::binary);
  out << kBandpipeSettings;
  if (!out) error = "cannot write " + path;
  return static_cast<bool>(out);
}

} // namespace samples
