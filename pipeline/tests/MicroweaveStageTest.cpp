// The microweave stage over the fake passweave64: the weave calls of single-instance, one-weave
// and per-instance pages, the order of their output in the stream, chunked bands, the feed
// command, kept chunks and the refusals.
#include "OutputStageFixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace pipeline::test {
namespace {

struct FakeBlock {
  int32_t instance = -1, startLine = -1, lines = -1;
};

// The fake's tagged blocks in a byte stream, and the feed commands between them (instance -2).
std::vector<FakeBlock> FakeBlocks(const std::vector<uint8_t>& bytes) {
  std::vector<FakeBlock> out;
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(bytes[at + size_t(i)]) << (8 * i);
    return static_cast<int32_t>(v);
  };
  for (size_t i = 0; i < bytes.size();) {
    if (i + testkit::kFakeWeaveBlockSize <= bytes.size() && std::memcmp(&bytes[i], testkit::kFakeWeaveTag, 4) == 0) {
      out.push_back({bytes[i + 4], u32(i + 5), u32(i + 9)});
      i += testkit::kFakeWeaveBlockSize;
    } else if (i + 9 <= bytes.size() && bytes[i] == 0x1B && bytes[i + 1] == 0x28 && bytes[i + 2] == 0x76) {
      out.push_back({-2, 0, u32(i + 5)});
      i += 9;
    } else {
      ++i;
    }
  }
  return out;
}

std::vector<int64_t> Args(const ::FakeCall& call) { return {call.args[0], call.args[1], call.args[2], call.args[3]}; }

bool operator==(const FakeBlock& a, const FakeBlock& b) {
  return a.instance == b.instance && a.startLine == b.startLine && a.lines == b.lines;
}
std::ostream& operator<<(std::ostream& os, const FakeBlock& b) {
  return os << "{" << b.instance << "," << b.startLine << "," << b.lines << "}";
}

class MicroweaveStageTest : public OutputStageFixture {
protected:
  void SetUp() override {
    BuildOutputStore();
    Page();
  }
  std::unique_ptr<MicroweaveStage> Ready() {
    auto s = MakeStage();
    EXPECT_EQ(Init(*s), TROV_OK) << log_.LastError();
    EXPECT_EQ(s->StartJob(), TROV_OK);
    EXPECT_EQ(StartPage(*s), TROV_OK) << log_.LastError();
    return s;
  }
};

TEST_F(MicroweaveStageTest, OneInstanceWeavesEachBandBetweenThePageGroups) {
  auto s = Ready();
  BandResultFixture band;
  band.Build(2, 0, 8, 5);
  ASSERT_EQ(s->OutputBand(band.result, 4, printInks_.data(), 0), TROV_OK);
  band.Build(2, 8, 3, 5);
  ASSERT_EQ(s->OutputBand(band.result, 4, printInks_.data(), 0), TROV_OK);
  ASSERT_EQ(s->EndPage(1, 0), TROV_OK);
  ASSERT_EQ(s->EndJob(), TROV_OK);
  const auto weaves = weave_.CallsOf("MWIF_DoMicroWeave");
  ASSERT_EQ(weaves.size(), 3u);
  // startLine, htLineNum, size (4 inks x 5 bytes), page end
  EXPECT_EQ(Args(weaves[0]), (std::vector<int64_t>{0, 8, 20, 0}));
  EXPECT_EQ(Args(weaves[1]), (std::vector<int64_t>{8, 3, 20, 0}));
  EXPECT_EQ(Args(weaves[2]), (std::vector<int64_t>{0, 1, 0, 1}));
  EXPECT_EQ(weave_.CallsOf("MWIF_Terminate").size(), 1u);
  std::vector<int32_t> order;
  for (const SentItem& item : Sent()) {
    order.push_back(item.group >= 0 ? item.group : -1);
    if (item.group < 0) {
      EXPECT_EQ(item.kind, kKindRaster);
    }
  }
  EXPECT_EQ(order, (std::vector<int32_t>{0, 2, 3, 4, 14, -1, -1, -1, 7, 8, 9}));
}

TEST_F(MicroweaveStageTest, OneWeaveForAllHeadsInterleavesTheirLines) {
  SetInt(paramid::kStackedSubInstances, 3);
  SetInt(paramid::kSingleWeaveInstance, 1);
  auto s = Ready();
  EXPECT_EQ(s->InstanceCount(), 3);
  EXPECT_EQ(s->ActiveInstances(), 1);
  BandResultFixture band;
  band.Build(4, 16, 2, 3);
  ASSERT_EQ(s->WeaveBand(band.result, 0), TROV_OK);
  // Line by line: each set's four inks of that line.
  std::vector<uint8_t> expected;
  for (int32_t line = 0; line < 2; ++line)
    for (int32_t set = 0; set < 3; ++set)
      for (int32_t ink = 0; ink < 4; ++ink) {
        const uint8_t* p = band.planes[size_t(set)].data() + ink * 2 * 3 + line * 3;
        expected.insert(expected.end(), p, p + 3);
      }
  const auto weaves = weave_.CallsOf("MWIF_DoMicroWeave");
  ASSERT_EQ(weaves.size(), 1u);
  EXPECT_EQ(Args(weaves[0]), (std::vector<int64_t>{16, 2, 3 * 12, 0}));
  const auto blocks = Sent();
  const auto& last = blocks.back().bytes;
  ASSERT_EQ(last.size(), testkit::kFakeWeaveBlockSize);
  uint32_t digest = 0;
  for (int i = 0; i < 4; ++i) digest |= uint32_t(last[13 + size_t(i)]) << (8 * i);
  EXPECT_EQ(digest, testkit::FakeDigest(expected.data(), expected.size()));
}

// With two output groups the record says each line holds every set's two groups: the buffer
// holds them all (group by group after each set), not only each set's first group.
TEST_F(MicroweaveStageTest, OneWeaveForAllHeadsCarriesEveryOutputGroup) {
  SetInt(paramid::kStackedSubInstances, 2);
  SetInt(paramid::kSingleWeaveInstance, 1);
  auto s = Ready();
  set_.outGroupNum = 2;
  BandResultFixture band;
  band.Build(2, 0, 2, 3);
  std::vector<std::vector<uint8_t>> second(2, std::vector<uint8_t>(4 * 2 * 3));
  for (size_t set = 0; set < 2; ++set) {
    for (size_t i = 0; i < second[set].size(); ++i) second[set][i] = static_cast<uint8_t>(200 + i + set * 13);
    auto& outputs = band.result.sets[set].groupOutputs;
    outputs.resize(2, outputs[0]);
    outputs[1].outputData = second[set].data();
  }
  ASSERT_EQ(s->WeaveBand(band.result, 0), TROV_OK);
  std::vector<uint8_t> expected;
  for (int32_t line = 0; line < 2; ++line)
    for (size_t set = 0; set < 2; ++set)
      for (const uint8_t* plane : {band.planes[set].data(), second[set].data()})
        for (int32_t ink = 0; ink < 4; ++ink) {
          const uint8_t* p = plane + ink * 2 * 3 + line * 3;
          expected.insert(expected.end(), p, p + 3);
        }
  const auto weaves = weave_.CallsOf("MWIF_DoMicroWeave");
  ASSERT_EQ(weaves.size(), 1u);
  EXPECT_EQ(Args(weaves[0]), (std::vector<int64_t>{0, 2, 2 * 2 * 12, 0}));
  const auto blocks = Sent();
  const auto& last = blocks.back().bytes;
  ASSERT_EQ(last.size(), testkit::kFakeWeaveBlockSize);
  uint32_t digest = 0;
  for (int i = 0; i < 4; ++i) digest |= uint32_t(last[13 + size_t(i)]) << (8 * i);
  EXPECT_EQ(digest, testkit::FakeDigest(expected.data(), expected.size()));
}

TEST_F(MicroweaveStageTest, InstancesWeaveOnThreadsAndReachTheCallerInInstanceOrder) {
  SetInt(paramid::kStackedSubInstances, 3);
  SetInt(paramid::kHtThreadNum, 3);
  auto s = Ready();
  ASSERT_EQ(s->LinesPerCall(), 16);
  EXPECT_EQ(weave_.CallsOf("MWIF_Initialize").size(), 3u);
  spool_.Reset();
  BandResultFixture band;
  band.Build(4, 0, 20, 3); // 16 lines, then 4 kept until the page end
  ASSERT_EQ(s->OutputBand(band.result, 4, printInks_.data(), 0), TROV_OK);
  EXPECT_EQ(FakeBlocks(spool_.Bytes()),
            (std::vector<FakeBlock>{{1, 0, 16}, {2, 0, 16}, {3, 0, 16}, {-2, 0, 16}}));
  ASSERT_EQ(s->EndPage(1, 0), TROV_OK);
  const auto blocks = FakeBlocks(spool_.Bytes());
  ASSERT_GE(blocks.size(), 10u);
  // The kept 4-line chunks come before the three page ends.
  EXPECT_EQ(std::vector<FakeBlock>(blocks.begin() + 4, blocks.begin() + 10),
            (std::vector<FakeBlock>{{1, 16, 4}, {2, 16, 4}, {3, 16, 4}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
  ASSERT_EQ(s->EndJob(), TROV_OK);
  EXPECT_EQ(weave_.CallsOf("MWIF_Terminate").size(), 3u);
}

// Four instances on 0 (taken as 1), 1, 4 and 16 workers: every band's two chunks reach the
// caller in instance order, each block followed by its feed, whatever the workers' timing.
TEST_F(MicroweaveStageTest, ConcurrentWeaveOfFourInstancesKeepsInstanceOrder) {
  SetInt(paramid::kStackedSubInstances, 4);
  std::vector<FakeBlock> expected;
  for (int32_t b = 0; b < 6; ++b)
    for (int32_t chunk = 0; chunk < 2; ++chunk) {
      for (int32_t i = 1; i <= 4; ++i) expected.push_back({i, b * 32 + chunk * 16, 16});
      expected.push_back({-2, 0, 16});
    }
  for (int32_t threads : {0, 1, 4, 16}) {
    SCOPED_TRACE(threads);
    SetInt(paramid::kHtThreadNum, threads);
    auto s = Ready();
    ASSERT_EQ(s->LinesPerCall(), 16);
    spool_.Reset();
    for (int32_t b = 0; b < 6; ++b) {
      BandResultFixture band;
      band.Build(4, b * 32, 32, 3);
      ASSERT_EQ(s->OutputBand(band.result, 4, printInks_.data(), 0), TROV_OK);
    }
    EXPECT_EQ(FakeBlocks(spool_.Bytes()), expected);
    ASSERT_EQ(s->EndPage(1, 0), TROV_OK);
    ASSERT_EQ(s->EndJob(), TROV_OK);
  }
}

TEST_F(MicroweaveStageTest, FeedBetweenBandsFlushesAndMovesDown) {
  SetInt(paramid::kStackedSubInstances, 2);
  auto s = Ready();
  spool_.Reset();
  ASSERT_EQ(s->FeedLines(0, 64), TROV_OK); // page images at 720 dpi, printer at 720: 64 lines
  EXPECT_EQ(weave_.CallsOf("MWIF_Flush").size(), 2u);
  EXPECT_EQ(FakeBlocks(spool_.Bytes()), (std::vector<FakeBlock>{{-2, 0, 64}}));
  ASSERT_EQ(s->FeedLines(0, 16), TROV_OK); // one block: no feed
  EXPECT_EQ(weave_.CallsOf("MWIF_Flush").size(), 2u);
}

TEST_F(MicroweaveStageTest, RefusalsOfThePage) {
  {
    SCOPED_TRACE("17 instances");
    SetInt(paramid::kStackedSubInstances, 17);
    auto s = MakeStage();
    ASSERT_EQ(Init(*s), TROV_OK);
    ASSERT_EQ(s->StartJob(), TROV_OK);
    EXPECT_EQ(StartPage(*s), TROV_ERR_PARAM_OUTRANGE);
    EXPECT_TRUE(weave_.CallsOf("MWIF_Initialize").empty());
    SetInt(paramid::kStackedSubInstances, 0);
  }
  {
    SCOPED_TRACE("a failing weave initialisation");
    weave_.SetResult("MWIF_Initialize", -1, 0x7F200123);
    auto s = MakeStage();
    ASSERT_EQ(Init(*s), TROV_OK);
    ASSERT_EQ(s->StartJob(), TROV_OK);
    EXPECT_EQ(StartPage(*s), 0x7F200123u);
    weave_.Reset();
  }
  {
    SCOPED_TRACE("no lines per call");
    SetInt(paramid::kStackedSubInstances, 2);
    weave_.SetSetting("linesPerCall", 0);
    auto s = MakeStage();
    ASSERT_EQ(Init(*s), TROV_OK);
    ASSERT_EQ(s->StartJob(), TROV_OK);
    EXPECT_EQ(StartPage(*s), 0x7F200000u);
    weave_.Reset();
    SetInt(paramid::kStackedSubInstances, 0);
  }
  {
    SCOPED_TRACE("an output without inks");
    for (int32_t instances : {0, 2}) {
      SetInt(paramid::kStackedSubInstances, instances);
      auto s = Ready();
      BandResultFixture band;
      band.Build(2, 0, 4, 5);
      for (auto& set : band.result.sets) set.groupOutputs[0].inkNum = 0;
      log_.ClearLastError();
      EXPECT_EQ(s->WeaveBand(band.result, 0), TROV_ERR_INTERNAL);
      EXPECT_EQ(log_.LastError(), "Internal Error: output ink num = 0\n");
    }
    SetInt(paramid::kStackedSubInstances, 0);
  }
  {
    SCOPED_TRACE("a refused raster block");
    auto s = Ready();
    spool_.AnswerAt(spool_.Count(), 0);
    BandResultFixture band;
    band.Build(2, 0, 4, 5);
    EXPECT_EQ(s->OutputBand(band.result, 4, printInks_.data(), 0), TROV_ERR_SPOOL);
    EXPECT_NE(log_.LastError().find("Microweave Execute fail"), std::string::npos);
  }
  {
    SCOPED_TRACE("a refused parallel block");
    SetInt(paramid::kStackedSubInstances, 2);
    auto s = Ready();
    spool_.AnswerAt(spool_.Count(), 0);
    BandResultFixture band;
    band.Build(3, 0, 16, 5);
    EXPECT_EQ(s->OutputBand(band.result, 4, printInks_.data(), 0), TROV_ERR_SPOOL);
  }
}

TEST_F(MicroweaveStageTest, BandSpoolTypesAndBannerPagesCallNoWeavePageEnd) {
  {
    auto s = MakeStage();
    ASSERT_EQ(Init(*s, TROV_SPOOL_TYPE_HALFTONE_BAND), TROV_OK);
    ASSERT_EQ(s->StartJob(), TROV_OK);
    ASSERT_EQ(StartPage(*s), TROV_OK);
    BandResultFixture band;
    band.Build(2, 0, 4, 5);
    ASSERT_EQ(s->OutputBand(band.result, 4, printInks_.data(), 0), TROV_OK);
    ASSERT_EQ(s->EndPage(0, 0), TROV_OK);
    ASSERT_EQ(s->EndJob(), TROV_OK);
    EXPECT_TRUE(weave_.Calls().empty());
  }
  SetInt(paramid::kPageMode, 1);
  auto s = Ready();
  ASSERT_EQ(s->EndPage(1, 1), TROV_OK);
  EXPECT_TRUE(weave_.CallsOf("MWIF_DoMicroWeave").empty());
  ASSERT_EQ(s->EndJob(), TROV_OK);
  EXPECT_EQ(weave_.CallsOf("MWIF_Terminate").size(), 1u);
}

// While the weave's output is held an instance keeps at most 65,535 chunks; the next is refused.
TEST(RasterChunkList, The65536thChunkIsRefused) {
  const uint8_t holding = 1;
  RasterChunkList list;
  list.Bind(0, &holding, nullptr);
  const uint8_t byte = 0x5A;
  for (int32_t i = 0; i < kMaxRasterChunks; ++i) ASSERT_EQ(RasterChunkList::RasterOutToChunkList(&list, &byte, 1), 1) << i;
  EXPECT_EQ(RasterChunkList::RasterOutToChunkList(&list, &byte, 1), 0);
  EXPECT_EQ(list.Chunks().size(), static_cast<size_t>(kMaxRasterChunks));
  EXPECT_EQ(RasterChunkList::RasterOutToChunkList(nullptr, &byte, 1), 0);
}

// With an image-dump folder the page opens one head dump per conversion, instance and printer
// ink, named by the three indices, as large as the conversion's image.
class MicroweaveHeadDumpTest : public OutputStageFixture {
protected:
  void SetUp() override {
    BuildOutputStore([&](testkit::PagePmiValues&) {
      pmi_.Declare(PmiDeclaration::String(paramid::kImageDumpFolder, "IB", ""));
    });
    ASSERT_EQ(log_.SetDumpFolders(dir_.Path().c_str()), 1);
    SetPath(paramid::kImageDumpFolder, dir_.Path());
    testkit::PageBuilder b;
    b.Paper(0, 100, 100).Image(2, {51}, 100, 64).Image(2, {51}, 100, 64).Conversion(0, {100}, 0).Conversion(1, {100}, 0);
    page_ = b.Build();
    ASSERT_EQ(SetPage(page_), TROV_OK) << set_.Message();
  }
  testkit::Page page_;
};

TEST_F(MicroweaveHeadDumpTest, EachConversionInstanceAndInkGetsADump) {
  SetInt(paramid::kStackedSubInstances, 3);
  auto s = MakeStage();
  ASSERT_EQ(Init(*s), TROV_OK);
  ASSERT_EQ(s->StartJob(), TROV_OK);
  ASSERT_EQ(StartPage(*s), TROV_OK) << log_.LastError();
  const auto& dumps = s->HeadDumps();
  ASSERT_EQ(dumps.size(), 2u * 3u * 4u);
  const std::string prefix = log_.View().dump_prefix;
  // [conversion 1][instance 2][ink 3]: the image's size, one ink, 2 bits.
  const ImageDump& last = dumps.back();
  EXPECT_EQ(last.DescriptionName(), prefix + "StackedHT_Conv1_s2_ch3100x64_2bit_1c.ini");
  EXPECT_EQ(last.Page().inkCodes[0], 203);
  EXPECT_EQ(last.Page().hResolution, 720);
  EXPECT_TRUE(std::filesystem::exists(last.FileName(0)));
  EXPECT_EQ(dumps.front().DescriptionName(), prefix + "StackedHT_Conv0_s0_ch0100x64_2bit_1c.ini");
  ASSERT_EQ(s->EndPage(1, 0), TROV_OK);
  ASSERT_EQ(s->EndJob(), TROV_OK);
}

// Every woven band lands in the head dumps: dump [i][j][k] takes set j's plane of ink k's code,
// cut to the dump's line width, at the band's rows.
TEST_F(MicroweaveHeadDumpTest, WovenLinesLandInTheHeadDumps) {
  SetInt(paramid::kStackedSubInstances, 2);
  SetInt(paramid::kSingleWeaveInstance, 1);
  auto s = MakeStage();
  ASSERT_EQ(Init(*s), TROV_OK);
  ASSERT_EQ(s->StartJob(), TROV_OK);
  ASSERT_EQ(StartPage(*s), TROV_OK) << log_.LastError();
  BandResultFixture band;
  band.Build(2, 3, 4, 30); // 30 bytes a line, the dump's line 25 (100 pixels at 2 bits)
  for (auto& set : band.result.sets)
    for (int32_t u = 0; u < 4; ++u) set.groupOutputs[0].inkCode[u] = printInks_[static_cast<size_t>(3 - u)];
  ASSERT_EQ(s->OutputBand(band.result, 4, printInks_.data(), 0), TROV_OK);
  const auto& dumps = s->HeadDumps();
  ASSERT_EQ(dumps.size(), 2u * 2u * 4u);
  for (size_t i = 0; i < 2; ++i)
    for (size_t j = 0; j < 2; ++j)
      for (size_t k = 0; k < 4; ++k) {
        const ImageDump& dump = dumps[(i * 2 + j) * 4 + k];
        std::ifstream in(dump.FileName(0), std::ios::binary);
        const std::vector<uint8_t> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(raw.size(), 7u * 25u) << dump.FileName(0);
        const size_t u = 3 - k; // ink k's code is the set's plane 3 - k
        for (size_t line = 0; line < 7; ++line)
          for (size_t x = 0; x < 25; ++x) {
            const uint8_t want = line < 3 ? 0 : band.planes[j][u * 4 * 30 + (line - 3) * 30 + x];
            ASSERT_EQ(raw[line * 25 + x], want) << i << " " << j << " " << k << " line " << line << " x " << x;
          }
      }
  ASSERT_EQ(s->EndPage(1, 0), TROV_OK);
  ASSERT_EQ(s->EndJob(), TROV_OK);
}

TEST_F(MicroweaveHeadDumpTest, SeventeenInstancesAreRefusedBeforeAnyDump) {
  SetInt(paramid::kStackedSubInstances, 17);
  auto s = MakeStage();
  ASSERT_EQ(Init(*s), TROV_OK);
  ASSERT_EQ(s->StartJob(), TROV_OK);
  EXPECT_EQ(StartPage(*s), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_TRUE(s->HeadDumps().empty());
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
    EXPECT_EQ(entry.path().filename().string().find("HTM2_"), std::string::npos) << entry.path();
}

TEST_F(MicroweaveHeadDumpTest, MorePrinterInksThanADumpHoldsAreRefused) {
  std::vector<int32_t> inks(21);
  for (size_t i = 0; i < inks.size(); ++i) inks[i] = 200 + static_cast<int32_t>(i);
  ASSERT_EQ(store_.SetValue(paramid::KXIDS32_PRT_INKSET_ALL, inks.data(), 21, false), TROV_OK);
  auto s = MakeStage();
  ASSERT_EQ(Init(*s), TROV_OK);
  ASSERT_EQ(s->StartJob(), TROV_OK);
  EXPECT_EQ(StartPage(*s), TROV_ERR_PARAM_OUTRANGE);
  EXPECT_TRUE(weave_.CallsOf("MWIF_Initialize").empty());
}

TEST_F(MicroweaveHeadDumpTest, AFolderThatCannotBeWrittenFailsThePage) {
  ASSERT_EQ(log_.SetDumpFolders(dir_.Path().c_str()), 1);
  std::filesystem::path gone = dir_.File("gone");
  std::filesystem::create_directory(gone);
  ASSERT_EQ(log_.SetDumpFolders(gone.c_str()), 1);
  std::filesystem::remove(gone);
  auto s = MakeStage();
  ASSERT_EQ(Init(*s), TROV_OK);
  ASSERT_EQ(s->StartJob(), TROV_OK);
  EXPECT_EQ(StartPage(*s), TROV_ERR_SPOOL);
  EXPECT_NE(log_.LastError().find("Fail [Debug] file open()"), std::string::npos);
}

// An image-dump folder setting with no dump folder taken (neither "/tmp/trovimg" nor the setting's
// folder exists, as in the sample's empty IB): the page opens no dump and writes none into the
// current folder.
class MicroweaveNoDumpFolderTest : public OutputStageFixture {
protected:
  void SetUp() override {
    BuildOutputStore([&](testkit::PagePmiValues&) {
      pmi_.Declare(PmiDeclaration::String(paramid::kImageDumpFolder, "IB", ""));
    });
    testkit::PageBuilder b;
    b.Paper(0, 100, 100).Image(2, {51}, 100, 64).Conversion(0, {100}, 0);
    page_ = b.Build();
    ASSERT_EQ(SetPage(page_), TROV_OK) << set_.Message();
  }
  testkit::Page page_;
};

TEST_F(MicroweaveNoDumpFolderTest, NoDumpIsOpened) {
  ASSERT_EQ(log_.View().dump_prefix[0], '\0');
  auto s = MakeStage();
  ASSERT_EQ(Init(*s), TROV_OK);
  ASSERT_EQ(s->StartJob(), TROV_OK);
  ASSERT_EQ(StartPage(*s), TROV_OK) << log_.LastError();
  EXPECT_TRUE(s->HeadDumps().empty());
  const char* stray = "StackedHT_Conv0_s0_ch0100x64_2bit_1c.ini";
  EXPECT_FALSE(std::filesystem::exists(stray));
  std::filesystem::remove(stray);
  ASSERT_EQ(s->EndPage(1, 0), TROV_OK);
  ASSERT_EQ(s->EndJob(), TROV_OK);
}

} // namespace
} // namespace pipeline::test
