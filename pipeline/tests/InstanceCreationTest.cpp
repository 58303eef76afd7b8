// Creating a pipeline instance: settings keys, spool-type choice, values stored at creation, the
// controller wiring, a failure at every step, and deletion.
#include <gtest/gtest.h>

#include <cstring>

#include "InstanceFixture.h"
#include "TrovMessages.h"
#include "TrovParamIds.h"
#include "platform/WholeFile.h"
#include "testkit/UnreadableFiles.h"

namespace pipeline::test {
namespace {

using testkit::PmiDeclaration;

class InstanceCreation : public InstanceFixture {};

TEST_F(InstanceCreation, WiresTheControllerAndStoresTheCreationValues) {
  Resources();
  ASSERT_EQ(Create(), TROV_OK) << TraceFile("ErrStrInfo.log");
  EXPECT_EQ(Instance().Order().State(), 1);
  EXPECT_EQ(journal_->calls, (std::vector<std::string>{"new(0)", "CreateHalftoneStage", "SetParamStore", "SetLogger",
                                                       "SetPageRecords", "Initialize(0,func)"}));
  EXPECT_EQ(Ints(paramid::kDefSpoolType), std::vector<int32_t>{0});
  EXPECT_EQ(Ints(paramid::kCreationValue301), std::vector<int32_t>{300});
  char version[32] = {};
  int32_t count = sizeof version;
  ASSERT_EQ(Instance().Store().GetValues(paramid::kModuleVersion, version, &count, false), TROV_OK);
  EXPECT_EQ(count, 12);
  EXPECT_STREQ(version, "2.0.1.17788");
  // The settings folder ends in the separator; a relative PM path is resolved against it.
  char folder[300] = {};
  count = sizeof folder;
  ASSERT_EQ(Instance().Store().GetValues(paramid::kSettingsFolder, folder, &count, false), TROV_OK);
  EXPECT_EQ(std::string(folder), dir_.Path() + "/");
}

TEST_F(InstanceCreation, DefSpoolTypeAppliesOnlyToTheUntypedCreator) {
  Resources({}, "PM=.\\pmi.tdf\nDefSpoolType=3\n");
  ASSERT_EQ(Create(), TROV_OK);
  EXPECT_EQ(Instance().SpoolType(), 3);
  TearDown();
  handle_ = nullptr;
  ASSERT_EQ(Create(1, true), TROV_OK);
  EXPECT_EQ(Instance().SpoolType(), 1);
  EXPECT_EQ(Ints(paramid::kDefSpoolType), std::vector<int32_t>{1});
}

// With 308 naming no type (-1) in the store, a caller's -1 reaches the list: the first of 5, 6 and 7
// in list order; type 6 clears the ring size; only listed types are admitted.
TEST_F(InstanceCreation, SpoolTypeListAdmitsOnlyItsTypesAndType6ClearsTheRingSize) {
  Resources([](testkit::PmiBuilder& b) {
    b.Declare(PmiDeclaration::Int32(paramid::kDefSpoolType, "DefSpoolType", -1))
        .Declare(PmiDeclaration::Int32Array(paramid::kAllowedSpoolTypes, "SPOOL_TYPES", {0, 6, 5}));
  }, "PM=.\\pmi.tdf\nMW_SpoolBufferSize=64\n");
  TraceTo(1);
  struct Case {
    int32_t type;
    bool typed;
    int32_t chosen;
    int32_t ringSize;
  };
  for (const Case& c : std::vector<Case>{{-1, false, 6, 0}, {0, true, 0, 64}, {6, true, 6, 0}}) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(Create(c.type, c.typed), TROV_OK) << TraceFile("ErrStrInfo.log");
    EXPECT_EQ(Instance().SpoolType(), c.chosen);
    EXPECT_EQ(Ints(paramid::kDefSpoolType), std::vector<int32_t>{c.chosen});
    EXPECT_EQ(Ints(paramid::kMwSpoolBufferSize), std::vector<int32_t>{c.ringSize});
    TearDown();
    handle_ = nullptr;
  }
  EXPECT_EQ(Create(1, true), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_NE(TraceFile("ErrStrInfo.log").find("spool_func_type(1) is not support\n"), std::string::npos);
}

TEST_F(InstanceCreation, TypedKeysAreTakenBeforeTheBareKey) {
  Resources({}, "PM0=.\\pmi.tdf\nPM=.\\other.tdf\n");
  std::filesystem::copy_file(dir_.File("pmi.tdf"), dir_.File("other.tdf"));
  ASSERT_EQ(Create(0, true), TROV_OK);
  char path[300] = {};
  int32_t count = sizeof path;
  Instance().Store().GetValues(paramid::kPrimaryPmiPath, path, &count, false);
  EXPECT_EQ(std::string(path), dir_.File("pmi.tdf"));
  TearDown();
  handle_ = nullptr;
  ASSERT_EQ(Create(2, true), TROV_OK);
  count = sizeof path;
  Instance().Store().GetValues(paramid::kPrimaryPmiPath, path, &count, false);
  EXPECT_EQ(std::string(path), dir_.File("other.tdf"));
}

struct CreationFailure {
  const char* name;
  std::string settings;
  int32_t spoolType;
  bool nullIni;
  bool nullSpool;
  const char* failing; // the controller operation that fails, or "new"
  uint32_t code;
  std::string message;
};

TEST_F(InstanceCreation, EveryStepFailsWithItsClassAndMessageAndLeavesNothing) {
  const std::string longPath = "/" + std::string(300, 'a');
  const std::vector<CreationFailure> cases = {
      {"null path", "PM=.\\pmi.tdf\n", -1, true, false, nullptr, TROV_ERR_PARAM_NOT_SUPPORT, msg::kIniPathNull},
      {"no PM key", "HT=.\\dotscreen64.dll\n", -1, false, false, nullptr, TROV_ERR_FILE_OPEN, msg::kPmiPathMissing},
      {"PM unreadable", "PM=.\\missing.tdf\n", -1, false, false, nullptr, 0x03000000, msg::kPmiAnalysis},
      {"type 4", "PM=.\\pmi.tdf\n", 4, false, false, nullptr, TROV_ERR_PARAM_OUTRANGE, "spool_func_type(4) is not support\n"},
      {"null spool", "PM=.\\pmi.tdf\n", 0, false, true, nullptr, TROV_ERR_PARAM_NOT_SUPPORT, msg::kSpoolFuncNull},
      {"no controller", "PM=.\\pmi.tdf\n", -1, false, false, "new", TROV_ERR_MEMORY, msg::kJobCtrlNew},
      {"halftone stage", "PM=.\\pmi.tdf\n", -1, false, false, "CreateHalftoneStage", TROV_ERR_MEMORY, ""},
      {"initialize", "PM=.\\pmi.tdf\n", -1, false, false, "Initialize(0,func)", TROV_ERR_INTERNAL, ""},
  };
  Resources();
  TraceTo(1);
  for (const CreationFailure& c : cases) {
    SCOPED_TRACE(c.name);
    ini_ = dir_.Write("bandpipe64.ini", c.settings);
    journal_->results.clear();
    if (c.failing != nullptr) journal_->results[c.failing] = c.code;
    TROV_HANDLE handle = nullptr;
    const uint32_t result = TrovCreate(&handle, c.nullIni ? nullptr : ini_.c_str(), c.spoolType, true,
                                       c.nullSpool ? nullptr : AnySpool(), nullptr, testkit::RecordingHooks(journal_),
                                       Folders());
    if (std::string(c.name) == "PM unreadable") {
      EXPECT_NE(result, TROV_OK);
    } else {
      EXPECT_EQ(result, c.code);
    }
    EXPECT_EQ(handle, nullptr);
    if (!c.message.empty()) {
      EXPECT_NE(TraceFile("ErrStrInfo.log").find(c.message), std::string::npos);
    }
    std::filesystem::remove_all(trace_);
    TraceTo(1);
  }
  // A settings file that cannot be opened names the settings module.
  ini_ = dir_.File("absent.ini");
  EXPECT_EQ(Create(), TROV_ERR_FILE_OPEN);
  EXPECT_NE(TraceFile("ErrStrInfo.log").find("inifile not open ->" + ini_ + "\n"), std::string::npos);
  // Nor can what is no regular file within the text bound: a FIFO once blocked creation.
  for (const testkit::UnreadableFile& file : testkit::UnreadableFiles(dir_, platform::kMostTextFileBytes)) {
    ini_ = file.path;
    EXPECT_EQ(Create(), TROV_ERR_FILE_OPEN) << file.what;
    EXPECT_NE(TraceFile("ErrStrInfo.log").find("inifile not open ->" + ini_ + "\n"), std::string::npos) << file.what;
  }
  EXPECT_EQ(TrovCreate(&handle_, longPath.c_str(), -1, false, AnySpool(), nullptr, testkit::RecordingHooks(journal_),
                       Folders()),
            TROV_ERR_FILE_OPEN);
  // A settings file that opens but whose path does not fit 260 characters.
  const std::string deep = std::string(90, 'd') + "/" + std::string(90, 'e') + "/" + std::string(90, 'f');
  std::filesystem::create_directories(dir_.File(deep));
  const std::string longIni = dir_.Write(deep + "/bandpipe64.ini", "PM=.\\pmi.tdf\n");
  ASSERT_GE(longIni.size(), 260u);
  EXPECT_EQ(TrovCreate(&handle_, longIni.c_str(), -1, false, AnySpool(), nullptr, testkit::RecordingHooks(journal_),
                       Folders()),
            TROV_ERR_BUFFER_SIZE);
  EXPECT_NE(TraceFile("ErrStrInfo.log").find(msg::kIniPathLength), std::string::npos);
}

TEST_F(InstanceCreation, TheLibraryControllerNeedsItsHalftoneModule) {
  Resources();
  TROV_HANDLE handle = nullptr;
  EXPECT_EQ(TROV_CreateInstance(&handle, ini_.c_str(), AnySpool(), nullptr), TROV_ERR_FILE_OPEN);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(TROV_CreateInstance(nullptr, ini_.c_str(), AnySpool(), nullptr), TROV_ERR_PARAM_NOT_SUPPORT);
}

TEST_F(InstanceCreation, AFailedDeleteKeepsTheInstanceAndTheNextOneFreesIt) {
  Resources();
  ASSERT_EQ(Create(), TROV_OK);
  journal_->results["Terminate"] = 0x7F120034;
  EXPECT_EQ(TROV_DeleteInstance(handle_), TROV_ERR_INTERNAL);
  uint32_t sub = 0, detail = 0;
  Details(&sub, &detail);
  EXPECT_EQ(sub, 0x00120000u);
  EXPECT_EQ(detail, 0x34u);
  EXPECT_TRUE(journal_->Called("delete")) << "the controller goes whatever Terminate answered";
  EXPECT_EQ(TROV_DeleteInstance(handle_), TROV_OK);
  handle_ = nullptr;
}

} // namespace
} // namespace pipeline::test

namespace pipeline::test {
namespace {

// With the settings key Time the operations mark their In and Out in the timing log, which the
// deletion writes; early returns mark no Out.
TEST_F(InstanceCreation, TimingLogMarksEachOperationsInAndOut) {
  const std::string timing = dir_.File("timing.log");
  Resources({}, "PM=.\\pmi.tdf\nTime=" + timing + "\n");
  ASSERT_EQ(Create(), TROV_OK);
  ASSERT_EQ(TROV_StartJob(handle_), TROV_OK);
  EXPECT_EQ(TROV_StartJob(handle_), TROV_ERR_SEQUENCE);
  ASSERT_EQ(TROV_DeleteInstance(handle_), TROV_OK);
  handle_ = nullptr;
  std::vector<std::string> marks;
  std::string text = testkit::ReadFileText(timing);
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    marks.push_back(text.substr(start, text.find("\t:\t", start) - start));
  EXPECT_EQ(marks, (std::vector<std::string>{"TROV_CreateInstance \t In", "TROV_CreateInstance \t Out",
                                             "TROV_StartJob \t In", "TROV_StartJob \t Out", "TROV_StartJob \t In",
                                             "TROV_DeleteInstance \t In", "TROV_DeleteInstance \t Out"}));
}

} // namespace
} // namespace pipeline::test
