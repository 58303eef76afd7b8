#include "InkTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "Logger.h"
#include "ResetDictionary.h"
#include "ResourceReader.h"

namespace inktest {

testkit::InkResourceWriter SingleInkResource() {
  testkit::InkResourceWriter w;
  w.Int32(SVIDS32_SV_INK_LIST, {10})
      .Int32(SVIDS32_SV_VSD_LIST, {1})
      .Int32(SVIDS32_SV_DOT_KEY_LIST, {(1 << 8) | 1})
      .Float64(SVIDS32_SV_DOT_WEIGHT, {10.0})
      .Int32(SVIDS32_SV_OPERATION_LIST, {0x8001})
      .Int32(SVIDS32_SV_INK_OP_MULTIPLIER, {1})
      .Float64(SVIDS32_SV_INK_DENSITY, {1.0})
      .Int32(SVIDS32_SV_PRINT_UNIT_LIST, {1})
      .Int32(SVIDS32_SV_UNIT_SCAN_KEY, {0})
      .Float64(SVIDS32_SV_SCAN_TIME_TABLE, {1.0})
      .Float64(SVIDS32_SV_EXTRA_SCANS_REAL, {1.0})
      .Int32(SVIDS32_SV_FEED_DOTS, {360})
      .Int32(SVIDS32_SV_FEED_RESOLUTION, {720});
  return w;
}

sorvel::ParamDict DictionaryOf(const testkit::InkResourceWriter& writer) {
  sorvel::ResourceReader reader;
  reader.Parse(writer.Build());
  sorvel::ParamDict dictionary;
  sorvel::StoreRecords(reader, dictionary);
  return dictionary;
}

Instance::Instance(const testkit::InkResourceWriter& writer) : path_(dir_.File("ink.res")) {
  EXPECT_TRUE(writer.Write(path_));
  EXPECT_EQ(SvCreateInstance(&handle_, path_.c_str()), SV_OK);
  EXPECT_NE(handle_, nullptr);
}

Instance::~Instance() { SvDeleteInstance(handle_); }

SvResult Instance::SetInts(SvParamId id, const std::vector<int32_t>& values) const {
  return SvSetValue(handle_, id, values.data(), static_cast<int32_t>(values.size()));
}

std::vector<int32_t> Instance::GetInts(SvParamId id) const {
  int32_t num = 0;
  EXPECT_EQ(SvGetValue(handle_, id, nullptr, &num), SV_OK);
  std::vector<int32_t> values(static_cast<size_t>(num));
  EXPECT_EQ(SvGetValue(handle_, id, values.data(), &num), SV_OK);
  return values;
}

LogCapture::LogCapture() { sorvel::Logger::Global().WatchFolder(dir_.Path()); }

LogCapture::~LogCapture() { sorvel::Logger::Global().WatchFolder(sorvel::kLogFolder); }

std::vector<std::string> LogCapture::Lines() const {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  std::vector<std::string> lines;
  for (const std::string& file : files) {
    std::istringstream text(testkit::ReadFileText(file));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> LogCapture::Messages() const {
  std::vector<std::string> messages;
  for (const std::string& line : Lines()) {
    // "[YYYY-MM-DD HH:MM:SS] [level] message"
    const size_t levelEnd = line.find("] ", line.find("] ") + 2);
    messages.push_back(levelEnd == std::string::npos ? line : line.substr(levelEnd + 2));
  }
  return messages;
}

} // namespace inktest
