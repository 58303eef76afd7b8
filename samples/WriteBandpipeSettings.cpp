// The sample printer's settings file for bandpipe64: the modules and resources beside it, named
// as a Windows installation names them (".\" paths, ".dll" modules mapped to the ".so" beside).
#include <fstream>
#include <string>
#include <utility>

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
  // The same printer through its command language: instances take spool type 5 by default.
  const std::pair<const char*, std::string> files[] = {
      {"bandpipe64.ini", kBandpipeSettings},
      {"bandpipe64_cl.ini", std::string(kBandpipeSettings) + "DefSpoolType=5\n"},
  };
  for (const auto& [name, text] : files) {
    const std::string path = platform::JoinPath(outDir, name);
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
      error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

} // namespace samples
