#include "DiagnosticLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "testkit/TempDir.h"

namespace {

using namespace pipeline;
using testkit::ReadFileText;

platform::LocalTime FixedTime() { return {2024, 1, 2, 3, 4, 5}; }

// The fixed folders point into the test's own folder, so the real /tmp/trovlog is never touched.
class DiagnosticLogTest : public testkit::TempDirTest {
protected:
  void SetUp() override {
    trace_ = temp_.File("trovlog");
    dump_ = temp_.File("trovimg");
  }
  DiagFolders Folders() const { return {trace_, dump_}; }
  void MakeFolders() const {
    std::filesystem::create_directory(trace_);
    std::filesystem::create_directory(dump_);
  }
  std::vector<std::string> Entries(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
  }

  std::string trace_;
  std::string dump_;
};

TEST_F(DiagnosticLogTest, InstancesTakeTheFirstFreeSequenceNumber) {
  MakeFolders();
  DiagnosticLog first(Folders(), FixedTime);
  ASSERT_TRUE(first.SetFixedTraceFolder());
  EXPECT_EQ(std::string(first.View().trace_prefix), trace_ + "/HTM2_0102_03h_1_");
  EXPECT_EQ(std::string(first.View().error_log_path), trace_ + "/HTM2_0102_03h_1_ErrStrInfo.log");
  EXPECT_EQ(std::string(first.View().log_folder), trace_);
  EXPECT_EQ(first.View().sequence_no, 1);
  EXPECT_EQ(first.Categories(), uint32_t{kDiagApiTrace});
  temp_.Write("trovlog/HTM2_0102_03h_1_API.log", "[TROV_CreateInstance]\n");

  DiagnosticLog second(Folders(), FixedTime);
  ASSERT_TRUE(second.SetFixedTraceFolder());
  EXPECT_EQ(std::string(second.View().trace_prefix), trace_ + "/HTM2_0102_03h_2_");
  ASSERT_EQ(second.SetFixedDumpFolder(), 1);
  EXPECT_EQ(std::string(second.View().dump_prefix), dump_ + "/HTM2_0102_03h_2_");
  EXPECT_EQ(std::string(second.View().img_prefix), dump_ + "/Img_0102_03h_2_");
  EXPECT_EQ(std::string(second.View().hto_prefix), dump_ + "/Hto_0102_03h_2_");
}

struct MarkerCase {
  const char* name;
  std::vector<std::string> files;
  std::string settings; // "trovlog.ini", empty for none
  uint32_t expected;
};

void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class DiagCategories : public DiagnosticLogTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(DiagCategories, MarkerFilesAndSettingsSelectTheBits) {
  MakeFolders();
  for (const std::string& name : GetParam().files) temp_.Write("trovlog/" + name, "");
  if (!GetParam().settings.empty()) temp_.Write("trovlog/trovlog.ini", GetParam().settings);
  DiagnosticLog log(Folders(), FixedTime);
  ASSERT_TRUE(log.SetFixedTraceFolder());
  EXPECT_EQ(log.Categories(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiagCategories,
    ::testing::Values(MarkerCase{"none", {}, "", 0x1}, MarkerCase{"five", {"5"}, "", 0x5},
                      MarkerCase{"all bits", {"4095"}, "", 0xFFF},
                      MarkerCase{"beyond the known bits", {"4096"}, "", 0x1000},
                      MarkerCase{"highest wins", {"5", "300", "2"}, "", 300},
                      MarkerCase{"a folder is no marker", {"7/x"}, "", 0x1},
                      MarkerCase{"settings keys above 0", {}, "InputImage=1\r\nCMC_C=0\r\n__PrivateAPI__=3\r\n", 0x103},
                      MarkerCase{"every key", {"4096"},
                                 "InputImage=1\nInternalAPI=1\nInternalImage=1\nInternalData=1\nCMC_C=1\n"
                                 "GeoEdgeData=1\nSV_API=1\n__PrivateAPI__=1\nColorEdgeData=1\n"
                                 "WhiteMultiLayerParam=1\nWhiteMultiLayerCCC=1\n",
                                 0x1FFE}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST_F(DiagnosticLogTest, LogLevelOnlyAddsBits) {
  MakeFolders();
  temp_.Write("trovlog/trovlog.ini", "InputImage=1\n");
  DiagnosticLog log(Folders(), FixedTime);
  ASSERT_TRUE(log.SetFixedTraceFolder());
  log.LoadCategories(0x40);
  EXPECT_EQ(log.Categories(), 0x43u);
  log.LoadCategories(0);
  EXPECT_EQ(log.Categories(), 0x43u);
}

TEST_F(DiagnosticLogTest, FolderWithTrailingSeparatorIsTakenWithoutIt) {
  MakeFolders();
  for (const std::string& given : {trace_ + "/", trace_ + "\\"}) {
    DiagnosticLog log(Folders(), FixedTime);
    ASSERT_TRUE(log.SetTraceFolder(given.c_str())) << given;
    EXPECT_EQ(std::string(log.View().log_folder), trace_);
    EXPECT_EQ(std::string(log.View().trace_prefix), trace_ + "/HTM2_0102_03h_1_");
  }
  DiagnosticLog log(Folders(), FixedTime);
  EXPECT_FALSE(log.SetTraceFolder(temp_.File("missing").c_str()));
  EXPECT_FALSE(log.SetTraceFolder(nullptr));
  std::string tooLong = trace_ + "/" + std::string(300, 'a');
  EXPECT_FALSE(log.SetTraceFolder(tooLong.c_str()));
  EXPECT_EQ(log.SetDumpFolders(temp_.File("missing").c_str()), 0);
  EXPECT_EQ(log.Categories(), 0u);
}

TEST_F(DiagnosticLogTest, ErrorMessagesCollectInTheLastErrorAndTheErrorLog) {
  MakeFolders();
  DiagnosticLog log(Folders(), FixedTime);
  ASSERT_TRUE(log.SetFixedTraceFolder());
  log.SetErrorMessage("HT: halftone error(1:2)\n");
  log.SetErrorMessage("");
  log.SetErrorMessage(nullptr);
  log.SetErrorMessage("JobCtrl is KX_NULL (Job Controler)\n");
  EXPECT_EQ(log.LastError(), "HT: halftone error(1:2)\nJobCtrl is KX_NULL (Job Controler)\n");
  log.ClearLastError();
  EXPECT_EQ(log.LastError(), "");
  log.SetErrorMessage("AreaInfo = KX_NULL\n");
  EXPECT_STREQ(log.LastErrorText(), "AreaInfo = KX_NULL\n");
  EXPECT_EQ(ReadFileText(log.View().error_log_path),
            "HT: halftone error(1:2)\nJobCtrl is KX_NULL (Job Controler)\nAreaInfo = KX_NULL\n");

  // What does not fit is cut; the text stays terminated.
  log.SetErrorMessage(std::string(3000, 'x').c_str());
  EXPECT_EQ(log.LastError().size(), kDiagErrorCapacity - 1);
}

TEST_F(DiagnosticLogTest, WithoutATraceFolderNothingIsWritten) {
  DiagnosticLog log(Folders(), FixedTime); // the fixed folders do not exist
  EXPECT_FALSE(log.SetFixedTraceFolder());
  EXPECT_EQ(log.SetFixedDumpFolder(), 0);
  log.LoadCategories(0);
  log.SetErrorMessage("PMI Error! : EnumPmInfoValue() failed.\n");
  EXPECT_EQ(log.LastError(), "PMI Error! : EnumPmInfoValue() failed.\n");
  EXPECT_EQ(log.Categories(), 0u);
  EXPECT_STREQ(log.View().trace_prefix, "");
  EXPECT_STREQ(log.View().error_log_path, "");
  EXPECT_TRUE(Entries(temp_.Path()).empty());
}

TEST_F(DiagnosticLogTest, FixedFoldersThatAreLinksAreRefused) {
  std::string real = temp_.File("real");
  std::filesystem::create_directory(real);
  temp_.Write("real/trovlog.ini", "InputImage=1\n");
  std::filesystem::create_directory_symlink(real, trace_);
  std::filesystem::create_directory_symlink(real, dump_);
  DiagnosticLog log(Folders(), FixedTime);
  EXPECT_FALSE(log.SetFixedTraceFolder());
  EXPECT_EQ(log.SetFixedDumpFolder(), 0);
  log.LoadCategories(0); // nor is the linked folder's "trovlog.ini" read
  EXPECT_EQ(log.Categories(), 0u);
  EXPECT_EQ(Entries(real), std::vector<std::string>{"trovlog.ini"});
}

} // namespace
