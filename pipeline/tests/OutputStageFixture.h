#pragma once
// The microweave output stage over the fake passweave64 and a recording spool function, with a
// command resource whose every group sends one command {0xC0, group id}, so the stream reads
// back as the sequence of groups, each with the data kind it was sent under.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MicroweaveStage.h"
#include "StageFixture.h"
#include "testkit/CommandResourceBuilder.h"
#include "testkit/FakeControl.h"
#include "testkit/RecordingSpool.h"

namespace pipeline::test {

inline constexpr uint8_t kGroupTag = 0xC0;

struct SentItem {
  int32_t group = -1; // -1: not a group command
  int32_t kind = -1;
  std::vector<uint8_t> bytes;
};

inline testkit::PmiDeclaration ByteList(int32_t id, const char* name) {
  testkit::PmiDeclaration d = testkit::PmiDeclaration::Int32Array(id, name, {});
  d.typeCode = -3;
  d.defaultType = kTdffUInt8;
  d.allowEmpty = 1;
  return d;
}

class OutputStageFixture : public StageFixture {
protected:
  void BuildOutputStore(const std::function<void(testkit::PagePmiValues&)>& tweak = {}) {
    BuildStageStore([&](testkit::PagePmiValues& v) {
      pmi_.Declare(PmiDeclaration::String(paramid::kCommandResourcePath, "CR", ""))
          .Declare(PmiDeclaration::String(paramid::kMicroweaveModulePath, "MW", ""))
          .Declare(PmiDeclaration::String(paramid::kMicroweaveResourcePath, "MR", ""))
          .Declare(PmiDeclaration::Int32(771, "PRT_RES_Y", 720))
          .Declare(PmiDeclaration::Int32(outid::kOutputMode, "OUT_MODE", 0))
          .Declare(PmiDeclaration::Int32(outid::kLayerMode, "LAYER_MODE", 0))
          .Declare(PmiDeclaration::Int32(outid::kRingSize, "RING", 0))
          .Declare(PmiDeclaration::Int32(outid::kPageEndMarker, "PAGE_END", 0))
          .Declare(PmiDeclaration::Int32(paramid::kSingleWeaveInstance, "ONE_WEAVE", 0))
          .Declare(PmiDeclaration::Int32(paramid::kStackedSubInstances, "STACKED", 0))
          .Declare(PmiDeclaration::Int32(paramid::kLayerCount, "HEADS", 0))
          .Declare(PmiDeclaration::Int32(paramid::kHtThreadNum, "THREADS", 1))
          .Declare(ByteList(outid::kDotCounts, "IDU08_J_DOT_COUNT_VALUE"));
      if (tweak) tweak(v);
    });
    // 265 and 268 get values; 266 stays absent.
    SetPath(paramid::kMicroweaveModulePath, FAKE_PASSWEAVE64_PATH);
    SetPath(paramid::kCommandResourcePath, dir_.Write("commands.res", Commands().Build()));
    weave_.Reset();
  }
  static testkit::CommandResourceBuilder Commands(const std::vector<uint32_t>& groups = {0, 1, 2, 3, 4, 6, 7, 8, 9,
                                                                                         10, 11, 12, 13, 14}) {
    testkit::CommandResourceBuilder b;
    for (uint32_t g : groups) b.Group(g).Command().Literal({kGroupTag, static_cast<uint8_t>(g)});
    return b;
  }
  std::unique_ptr<MicroweaveStage> MakeStage() {
    auto s = std::make_unique<MicroweaveStage>();
    s->SetParamStore(&store_);
    s->SetLogger(&log_);
    s->SetPageRecords(&set_);
    return s;
  }
  TrovResult Init(OutputStage& s, int32_t spoolType = TROV_SPOOL_TYPE_EX) {
    set_.SetSpoolType(spoolType);
    auto fn = spoolType == TROV_SPOOL_TYPE_EX ? reinterpret_cast<void (*)()>(&testkit::RecordingSpool::Extended)
                                              : reinterpret_cast<void (*)()>(&testkit::RecordingSpool::Plain);
    return s.Initialize(spoolType, fn, &spool_);
  }
  // A stored one-image page with its ink codes.
  void Page() {
    auto page = OneImagePage().Build();
    ASSERT_EQ(SetPage(page), TROV_OK) << set_.Message();
  }
  TrovResult StartPage(OutputStage& s) {
    return s.StartPage(&set_, 4, printInks_.data(), htInks_.data(), 0, 0);
  }
  std::vector<SentItem> Sent() const {
    std::vector<SentItem> items;
    for (const auto& block : spool_.Blocks()) {
      SentItem item{-1, block.kind, block.bytes};
      if (block.bytes.size() == 2 && block.bytes[0] == kGroupTag) item.group = block.bytes[1];
      items.push_back(item);
    }
    return items;
  }
  std::vector<int32_t> SentGroups() const {
    std::vector<int32_t> groups;
    for (const auto& item : Sent())
      if (item.group >= 0) groups.push_back(item.group);
    return groups;
  }

  testkit::FakeModule weave_{FAKE_PASSWEAVE64_PATH};
  testkit::RecordingSpool spool_;
  std::array<int32_t, 4> printInks_{200, 201, 202, 203};
  std::array<uint8_t, 4> htInks_{0, 1, 2, 3};
};

// A band result of `sets` sets, one group each, of 4 inks x lineBytes per line, filled with a
// pattern that differs per set, ink and line.
struct BandResultFixture {
  HalftoneBandResult result;
  std::vector<std::vector<uint8_t>> planes;
  void Build(int32_t sets, int32_t vPos, int32_t lines, int32_t lineBytes) {
    ASSERT_TRUE(result.Resize(1, 1, sets));
    result.vPos = vPos;
    result.lineNum = lines;
    planes.assign(static_cast<size_t>(sets), std::vector<uint8_t>(static_cast<size_t>(4 * lines * lineBytes)));
    for (int32_t s = 0; s < sets; ++s) {
      auto& p = planes[static_cast<size_t>(s)];
      for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + static_cast<size_t>(s) * 31 + 1);
      HTIF_DO_OUTPUT& o = result.sets[static_cast<size_t>(s)].groupOutputs[0];
      o.outputData = p.data();
      o.outputLineNum = lines;
      o.outputHeadNum = 1;
      o.outputLineSize = 4 * lineBytes;
      o.vPos = vPos;
      o.inkNum = 4;
      o.inkOffset = lines * lineBytes;
    }
  }
};

} // namespace pipeline::test
