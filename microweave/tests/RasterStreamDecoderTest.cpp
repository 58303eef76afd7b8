// The test-side reader of printer byte streams: commands, refusals and the replay onto planes,
// all on streams assembled by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "testkit/RasterStreamDecoder.h"
#include "testkit/RasterStreamReplay.h"
#include "testkit/RasterStreamSamples.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testkit::RasterCommandKind;
using testkit::RasterStreamDecoder;
using testkit::RasterStreamError;

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(RasterStreamDecoder, ReadsEveryCommandWithItsOffsetAndFields) {
  const auto streams = testkit::HandAssembledRasterStreams();
  const Bytes& stream = streams[1].second;
  const auto result = RasterStreamDecoder().Decode(stream);
  ASSERT_TRUE(result.Ok()) << testkit::RasterStreamMessage(result.error);
  const std::vector<std::pair<RasterCommandKind, size_t>> expected = {
      {RasterCommandKind::kRasterUnit, 0},          {RasterCommandKind::kEscM, 9},
      {RasterCommandKind::kDotSize, 18},            {RasterCommandKind::kVerticalFeed, 25},
      {RasterCommandKind::kFeedMark, 34},           {RasterCommandKind::kHorizontalPosition, 40},
      {RasterCommandKind::kRasterData, 49},         {RasterCommandKind::kCarriageReturn, 60},
  };
  ASSERT_EQ(result.commands.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(result.commands[i].kind, expected[i].first) << i;
    EXPECT_EQ(result.commands[i].offset, expected[i].second) << i;
  }
  const auto& c = result.commands;
  EXPECT_EQ(c[0].resolution, 14400);
  EXPECT_EQ(c[0].unitV, 10);
  EXPECT_EQ(c[0].unitH, 20);
  EXPECT_EQ(c[1].parameterBytes, 4);
  EXPECT_EQ(c[1].value, 0x04030201);
  EXPECT_EQ(c[2].value, 3);
  EXPECT_EQ(c[3].value, -1);
  EXPECT_EQ(c[5].value, 256);
  EXPECT_EQ(c[6].size, 11u);
  EXPECT_EQ(c[6].block.ink, 3);
  EXPECT_EQ(c[6].block.bits, 1);
  EXPECT_EQ(c[6].block.dataSize, 2u);
  EXPECT_EQ(c[6].block.dataOffset, 58u);
  EXPECT_EQ(c[6].block.lines, Bytes(6, 0));
}

struct BlockCase {
  const char* name;
  Bytes bytes;
  uint8_t head;
  uint32_t dataSize;
  Bytes lines;
};

TEST(RasterStreamDecoder, UnpacksTheFourRasterDataFormsAndTheShortEscM) {
  const std::vector<BlockCase> cases = {
      {"short plain", {0x1B, 0x69, 1, 0, 2, 2, 0, 2, 0, 1, 2, 3, 4}, 0, 4, {1, 2, 3, 4}},
      {"short packed", {0x1B, 0x69, 1, 1, 2, 2, 0, 2, 0, 0xFE, 9, 0x00, 7}, 0, 4, {9, 9, 9, 7}},
      {"long plain", {0x1B, 0x69, 1, 4, 2, 2, 0, 1, 0, 7, 2, 0, 0, 0, 5, 6}, 7, 2, {5, 6}},
      {"long packed", {0x1B, 0x69, 1, 5, 2, 1, 0, 3, 0, 0, 2, 0, 0, 0, 0xFE, 8}, 0, 2, {8, 8, 8}},
      {"no lines", {0x1B, 0x69, 1, 1, 2, 2, 0, 0, 0}, 0, 0, {}},
  };
  for (const auto& t : cases) {
    const auto result = RasterStreamDecoder().Decode(t.bytes);
    ASSERT_TRUE(result.Ok()) << t.name << ": " << testkit::RasterStreamMessage(result.error);
    ASSERT_EQ(result.commands.size(), 1u) << t.name;
    const auto& b = result.commands[0].block;
    EXPECT_EQ(b.head, t.head) << t.name;
    EXPECT_EQ(b.dataSize, t.dataSize) << t.name;
    EXPECT_EQ(b.lines, t.lines) << t.name;
    EXPECT_EQ(result.commands[0].size, t.bytes.size()) << t.name;
  }
  const auto m = RasterStreamDecoder().Decode(Bytes{0x1B, 0x28, 0x6D, 0x01, 0x00, 0x7F});
  ASSERT_TRUE(m.Ok());
  EXPECT_EQ(m.commands[0].parameterBytes, 1);
  EXPECT_EQ(m.commands[0].value, 0x7F);
}

// The packets the weave codec writes for its own examples unpack to their input.
TEST(RasterStreamDecoder, UnpacksTheCodecsPackets) {
  Bytes literal200;
  for (int i = 0; i < 200; ++i) literal200.push_back(static_cast<uint8_t>(i * 7 + 1));
  struct PackCase {
    Bytes packed;
    Bytes plain;
  };
  Bytes long200 = {0x7E};
  long200.insert(long200.end(), literal200.begin(), literal200.begin() + 127);
  long200.push_back(0x48);
  long200.insert(long200.end(), literal200.begin() + 127, literal200.end());
  const std::vector<PackCase> cases = {
      {{0xFE, 0x00, 0x01, 0x01, 0x02}, {0, 0, 0, 1, 2}},
      {{0x02, 0x05, 0x05, 0x01}, {5, 5, 1}},
      {{0x01, 0x05, 0x05, 0xFE, 0x07}, {5, 5, 7, 7, 7}},
      {{0x81, 0x33, 0x81, 0x33, 0xD5, 0x33}, Bytes(300, 0x33)},
      {long200, literal200},
  };
  for (const auto& t : cases) {
    const auto n = static_cast<uint16_t>(t.plain.size());
    const Bytes header = {0x1B, 0x69, 0, 1, 1, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 1, 0};
    const auto result = RasterStreamDecoder().Decode(Cat(header, t.packed));
    ASSERT_TRUE(result.Ok()) << testkit::RasterStreamMessage(result.error);
    EXPECT_EQ(result.commands[0].block.lines, t.plain);
    EXPECT_EQ(result.commands[0].block.dataSize, t.packed.size());
  }
}

struct Refusal {
  const char* name;
  Bytes bytes; // placed after one good CR, so the refused command starts at offset 1
  RasterStreamError error;
};

TEST(RasterStreamDecoder, RefusesWhatTheWriterCannotHaveSent) {
  using E = RasterStreamError;
  const std::vector<Refusal> cases = {
      {"lone ESC", {0x1B}, E::kTruncated},
      {"ESC ( alone", {0x1B, 0x28}, E::kTruncated},
      {"ESC ( D cut in its length", {0x1B, 0x28, 0x44, 0x04}, E::kTruncated},
      {"ESC ( D cut in its parameters", {0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0x0A}, E::kTruncated},
      {"ESC i cut in its header", {0x1B, 0x69, 1, 0, 2, 2, 0, 1}, E::kTruncated},
      {"ESC i long cut in its header", {0x1B, 0x69, 1, 4, 2, 2, 0, 1, 0, 1, 2, 0, 0}, E::kTruncated},
      {"ESC i plain data cut", {0x1B, 0x69, 1, 0, 2, 2, 0, 1, 0, 5}, E::kTruncated},
      {"ESC i packed literal cut", {0x1B, 0x69, 1, 1, 2, 2, 0, 1, 0, 0x01, 5}, E::kTruncated},
      {"ESC i packed run cut", {0x1B, 0x69, 1, 1, 2, 2, 0, 1, 0, 0xFF}, E::kTruncated},
      {"ESC i long data beyond the stream", {0x1B, 0x69, 1, 5, 2, 2, 0, 1, 0, 1, 3, 0, 0, 0, 0xFF, 0}, E::kTruncated},
      {"ESC ( D length 3", {0x1B, 0x28, 0x44, 0x03, 0x00, 0x40, 0x38, 0x0A}, E::kBadLength},
      {"ESC ( m length 2", {0x1B, 0x28, 0x6D, 0x02, 0x00, 0x00, 0x00}, E::kBadLength},
      {"ESC ( e length 1", {0x1B, 0x28, 0x65, 0x01, 0x00, 0x01}, E::kBadLength},
      {"ESC ( v length 5", {0x1B, 0x28, 0x76, 0x05, 0x00, 1, 0, 0, 0, 0}, E::kBadLength},
      {"ESC ( d length 0", {0x1B, 0x28, 0x64, 0x00, 0x00}, E::kBadLength},
      {"ESC ( $ length 0x104", {0x1B, 0x28, 0x24, 0x04, 0x01, 1, 0, 0, 0}, E::kBadLength},
      {"ESC ( e fixed byte", {0x1B, 0x28, 0x65, 0x02, 0x00, 0x01, 0x01}, E::kBadFixedByte},
      {"ESC ( d fixed byte", {0x1B, 0x28, 0x64, 0x01, 0x00, 0x01}, E::kBadFixedByte},
      {"NUL byte", {0x00}, E::kUnknownCommand},
      {"LF byte", {0x0A}, E::kUnknownCommand},
      {"ESC @", {0x1B, 0x40}, E::kUnknownCommand},
      {"ESC ( G", {0x1B, 0x28, 0x47, 0x01, 0x00, 0x01}, E::kUnknownCommand},
      {"k 2", {0x1B, 0x69, 1, 2, 2, 2, 0, 1, 0, 0, 0}, E::kBadCompression},
      {"k 3", {0x1B, 0x69, 1, 3, 2, 2, 0, 1, 0, 0, 0}, E::kBadCompression},
      {"k 6", {0x1B, 0x69, 1, 6, 2, 2, 0, 1, 0, 0, 0, 0, 0, 0}, E::kBadCompression},
      {"k 0x81", {0x1B, 0x69, 1, 0x81, 2, 2, 0, 1, 0, 0, 0}, E::kBadCompression},
      {"ESC ( $ negative", {0x1B, 0x28, 0x24, 0x04, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, E::kNegativePosition},
      {"long plain s below n x m", {0x1B, 0x69, 1, 4, 2, 2, 0, 1, 0, 1, 1, 0, 0, 0, 5, 6}, E::kDataSizeMismatch},
      {"long plain s above n x m", {0x1B, 0x69, 1, 4, 2, 2, 0, 1, 0, 1, 3, 0, 0, 0, 5, 6, 0x0D}, E::kDataSizeMismatch},
      {"long packed s above its packets", {0x1B, 0x69, 1, 5, 2, 2, 0, 1, 0, 1, 3, 0, 0, 0, 0xFF, 0, 0x0D},
       E::kDataSizeMismatch},
      {"long packed s below n x m", {0x1B, 0x69, 1, 5, 2, 4, 0, 1, 0, 1, 2, 0, 0, 0, 0xFF, 0, 0xFF, 0}, E::kPackBitsSize},
      {"long packed literal beyond s", {0x1B, 0x69, 1, 5, 2, 2, 0, 1, 0, 1, 2, 0, 0, 0, 0x01, 5, 6}, E::kPackBitsSize},
      {"packed run beyond n x m", {0x1B, 0x69, 1, 1, 2, 2, 0, 1, 0, 0xFD, 0}, E::kPackBitsSize},
      {"packed literal beyond n x m", {0x1B, 0x69, 1, 1, 2, 2, 0, 1, 0, 0x02, 1, 2, 3}, E::kPackBitsSize},
      {"PackBits header 0x80", {0x1B, 0x69, 1, 1, 2, 2, 0, 1, 0, 0x80, 0xFF, 0}, E::kPackBitsBadHeader},
  };
  for (const auto& t : cases) {
    const auto result = RasterStreamDecoder().Decode(Cat({0x0D}, t.bytes));
    EXPECT_EQ(result.error, t.error) << t.name << ": " << testkit::RasterStreamMessage(result.error);
    EXPECT_EQ(result.errorOffset, 1u) << t.name;
    EXPECT_EQ(result.commands.size(), 1u) << t.name;
  }
}

TEST(RasterStreamDecoder, EveryCutInsideACommandIsATruncationAtThatCommand) {
  const Bytes stream = testkit::TwoPassInterleave().stream;
  const auto whole = RasterStreamDecoder().Decode(stream);
  ASSERT_TRUE(whole.Ok());
  for (size_t cut = 0; cut < stream.size(); ++cut) {
    const auto result = RasterStreamDecoder().Decode(std::span(stream).first(cut));
    size_t before = 0;
    while (before < whole.commands.size() && whole.commands[before].offset + whole.commands[before].size <= cut) ++before;
    EXPECT_EQ(result.commands.size(), before) << cut;
    if (before < whole.commands.size() && whole.commands[before].offset < cut) {
      EXPECT_EQ(result.error, RasterStreamError::kTruncated) << cut;
      EXPECT_EQ(result.errorOffset, whole.commands[before].offset) << cut;
    } else {
      EXPECT_TRUE(result.Ok()) << cut;
    }
  }
}

TEST(RasterStreamDecoder, SkipsNamedStringsLongestFirstAndBeforeCommands) {
  const Bytes escAt = {0x1B, 0x40};
  const Bytes twice = {0x1B, 0x40, 0x1B, 0x40};
  const Bytes shortM = {0x1B, 0x28, 0x6D, 0x01, 0x00, 0x00};
  const RasterStreamDecoder decoder({escAt, {}, twice, shortM});
  const Bytes stream = Cat(Cat(Cat(twice, escAt), Bytes{0x0D}), shortM);
  const auto result = decoder.Decode(stream);
  ASSERT_TRUE(result.Ok()) << testkit::RasterStreamMessage(result.error);
  ASSERT_EQ(result.commands.size(), 4u);
  const std::vector<std::pair<int64_t, size_t>> named = {{2, 0}, {0, 4}, {-1, 6}, {3, 7}};
  for (size_t i = 0; i < named.size(); ++i) {
    EXPECT_EQ(result.commands[i].offset, named[i].second) << i;
    if (named[i].first < 0) continue;
    EXPECT_EQ(result.commands[i].kind, RasterCommandKind::kNamed) << i;
    EXPECT_EQ(result.commands[i].value, named[i].first) << i;
  }
  EXPECT_EQ(RasterStreamDecoder().Decode(stream).error, RasterStreamError::kUnknownCommand);
}

TEST(RasterStreamDecoder, PassesOverAJobFilesOtherParenCommandsWhenAskedTo) {
  const Bytes job = {0x1B, 0x28, 0x52, 0x04, 0x00, 'T', 'R', 'O', 'V'};     // another letter
  const Bytes longD = {0x1B, 0x28, 0x44, 0x02, 0x00, 0x01, 0x02};          // ESC ( D of another length
  const Bytes emptyE = {0x1B, 0x28, 0x45, 0x00, 0x00};                     // no parameter bytes
  const Bytes stream = Cat(Cat(Cat(job, longD), testkit::TwoPassInterleave().stream), emptyE);
  const RasterStreamDecoder jobFiles(testkit::OtherParenCommands::kSkip);
  const auto result = jobFiles.Decode(stream);
  ASSERT_TRUE(result.Ok()) << testkit::RasterStreamMessage(result.error) << " at " << result.errorOffset;
  ASSERT_GE(result.commands.size(), 4u);
  EXPECT_EQ(result.commands[0].kind, RasterCommandKind::kOther);
  EXPECT_EQ(result.commands[0].value, 'R');
  EXPECT_EQ(result.commands[0].size, 9u);
  EXPECT_EQ(result.commands[1].kind, RasterCommandKind::kOther);
  EXPECT_EQ(result.commands[1].offset, 9u);
  EXPECT_EQ(result.commands[2].kind, RasterCommandKind::kRasterUnit);
  EXPECT_EQ(result.commands.back().kind, RasterCommandKind::kOther);
  EXPECT_EQ(result.commands.back().size, 5u);
  // The same bytes stay refused by default, and an other command cut short is a truncation.
  EXPECT_EQ(RasterStreamDecoder().Decode(stream).error, RasterStreamError::kUnknownCommand);
  EXPECT_EQ(RasterStreamDecoder().Decode(Cat(longD, job)).error, RasterStreamError::kBadLength);
  const auto cut = jobFiles.Decode(Bytes(job.begin(), job.end() - 1));
  EXPECT_EQ(cut.error, RasterStreamError::kTruncated);
  EXPECT_EQ(cut.errorOffset, 0u);
  EXPECT_EQ(jobFiles.Decode(Bytes{0x1B, 0x28, 0x52, 0x04}).error, RasterStreamError::kTruncated);
}

// The same passes with ESC ( $ in units of ten raster units.
testkit::HandInterleave InCoarsePositionUnits() {
  auto h = testkit::TwoPassInterleave();
  const Bytes position = {0x1B, 0x28, 0x24, 0x04, 0x00, 0x0A};
  for (auto at = h.stream.begin(); (at = std::search(at, h.stream.end(), position.begin(), position.end())) != h.stream.end();)
    *(at += 5) = 0x01;
  h.setup.positionUnit = 10;
  return h;
}

TEST(RasterStreamReplay, TwoPassInterleavePrintsEveryDotOnce) {
  // The pictures the stream was assembled from, row by row.
  const std::vector<Bytes> ink1 = {{1, 2, 3, 1, 2, 3, 1, 2}, {3, 3, 0, 1, 0, 2, 1, 1}, {2, 0, 2, 0, 3, 3, 0, 1},
                                   {1, 1, 1, 1, 2, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0}};
  const std::vector<Bytes> ink2 = {{0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 2}, {0, 3, 0, 3, 0, 3, 0, 3},
                                   {2, 2, 0, 0, 1, 1, 0, 0}, {3, 0, 0, 0, 0, 0, 0, 3}};
  for (const auto& h : {testkit::TwoPassInterleave(), InCoarsePositionUnits()}) {
    const auto decoded = RasterStreamDecoder().Decode(h.stream);
    ASSERT_TRUE(decoded.Ok()) << testkit::RasterStreamMessage(decoded.error);
    const auto replay = testkit::ReplayRasterStream(decoded.commands, h.setup);
    ASSERT_TRUE(replay.Ok()) << testkit::RasterStreamMessage(replay.error) << " at " << replay.errorOffset;
    ASSERT_EQ(replay.planes.size(), 2u);
    for (size_t row = 0; row < 5; ++row) {
      for (size_t column = 0; column < 8; ++column) {
        EXPECT_EQ(replay.planes[0].At(row, column), ink1[row][column]) << h.setup.positionUnit << ": " << row << "," << column;
        EXPECT_EQ(replay.planes[1].At(row, column), ink2[row][column]) << h.setup.positionUnit << ": " << row << "," << column;
      }
    }
  }
}

struct ReplayRefusal {
  const char* name;
  std::function<void(testkit::HandInterleave&)> change;
  RasterStreamError error;
  size_t offset; // of the refused ESC i
  int64_t row, column;
};

TEST(RasterStreamReplay, StopsAtTheFirstBlockItCannotPlace) {
  using E = RasterStreamError;
  const size_t end = testkit::TwoPassInterleave().stream.size();
  const std::vector<ReplayRefusal> cases = {
      {"a dot printed twice",
       [](auto& h) {
         // Back to row 0 and print ink 1's first dot again.
         h.stream = Cat(h.stream, {0x1B, 0x28, 0x76, 0x04, 0x00, 0xFB, 0xFF, 0xFF, 0xFF, 0x1B, 0x69, 0x01, 0x00, 0x02,
                                   0x01, 0x00, 0x01, 0x00, 0x40, 0x0D});
       },
       E::kDotPrintedTwice, end + 9, 0, 0},
      {"no route for ink 2", [](auto& h) { h.setup.routes.pop_back(); }, E::kUnknownInk, 36, 0, 0},
      {"a head route takes no short form", [](auto& h) { h.setup.routes[0].head = 1; }, E::kUnknownInk, 22, 0, 0},
      {"odd phase between columns", [](auto& h) { h.setup.columnUnit = 20; }, E::kDotOffGrid, 61, 0, 0},
      {"plane one row short", [](auto& h) { h.setup.planeHeight = 4; }, E::kDotOutsidePlane, 0, 4, 0},
      {"plane one column short", [](auto& h) { h.setup.planeWidth = 7; }, E::kDotOutsidePlane, 61, 0, 7},
      {"bits code 2 without a dot size", [](auto& h) { h.setup.dotBits = {{1, 1}}; }, E::kBadBitsCode, 22, 0, 0},
      {"no raster unit", [](auto& h) { h.stream.erase(h.stream.begin(), h.stream.begin() + 9); }, E::kNoRasterUnit, 13,
       0, 0},
  };
  for (const auto& t : cases) {
    auto h = testkit::TwoPassInterleave();
    t.change(h);
    const auto decoded = RasterStreamDecoder().Decode(h.stream);
    ASSERT_TRUE(decoded.Ok()) << t.name;
    const auto replay = testkit::ReplayRasterStream(decoded.commands, h.setup);
    EXPECT_EQ(replay.error, t.error) << t.name << ": " << testkit::RasterStreamMessage(replay.error);
    if (t.offset != 0) {
      EXPECT_EQ(replay.errorOffset, t.offset) << t.name;
    }
    if (t.error == E::kDotPrintedTwice || t.error == E::kDotOutsidePlane) {
      EXPECT_EQ(replay.row, t.row) << t.name;
      EXPECT_EQ(replay.column, t.column) << t.name;
    }
  }
  // The caller's unit stands in for a missing ESC ( D.
  auto h = testkit::TwoPassInterleave();
  h.stream.erase(h.stream.begin(), h.stream.begin() + 9);
  h.setup.fallbackUnitH = 20;
  EXPECT_TRUE(testkit::ReplayRasterStream(RasterStreamDecoder().Decode(h.stream).commands, h.setup).Ok());
}

} // namespace

namespace {

TEST(RasterStreamReplay, MeasuresWhereTheDotsFallAndAddsOverprintsWhenAsked) {
  auto h = testkit::TwoPassInterleave();
  h.setup.startRow = -3;
  const auto decoded = RasterStreamDecoder().Decode(h.stream);
  ASSERT_TRUE(decoded.Ok());
  const auto measured = testkit::MeasureRasterStream(decoded.commands, h.setup);
  ASSERT_TRUE(measured.Ok()) << testkit::RasterStreamMessage(measured.error);
  EXPECT_TRUE(measured.planes.empty());
  // Ink 1's dots span rows 0-3 and columns 0-7, ink 2's rows 1-4 (its nozzle row is one lower).
  const testkit::RasterExtent& e = measured.extent;
  EXPECT_TRUE(e.inked);
  EXPECT_EQ(e.firstRow, -3);
  EXPECT_EQ(e.lastRow, 1);
  EXPECT_EQ(e.firstColumn, 0);
  EXPECT_EQ(e.lastColumn, 7);
  // No dot at all: an empty extent.
  const auto blank = RasterStreamDecoder().Decode(Bytes{0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0x14, 0x14, 0x1B,
                                                        0x69, 0x01, 0x00, 0x02, 0x01, 0x00, 0x01, 0x00, 0x00});
  EXPECT_FALSE(testkit::MeasureRasterStream(blank.commands, h.setup).extent.inked);

  // Ink 1's first block again on the same rows: its dots add, to at most 255.
  h = testkit::TwoPassInterleave();
  const Bytes again = {0x1B, 0x28, 0x76, 0x04, 0x00, 0xFB, 0xFF, 0xFF, 0xFF, 0x1B, 0x69, 0x01, 0x00, 0x02, 0x01, 0x00,
                       0x01, 0x00, 0x40, 0x0D};
  h.setup.addOverprints = true;
  const auto twice = RasterStreamDecoder().Decode(Cat(h.stream, again));
  const auto replay = testkit::ReplayRasterStream(twice.commands, h.setup);
  ASSERT_TRUE(replay.Ok()) << testkit::RasterStreamMessage(replay.error);
  EXPECT_EQ(replay.planes[0].At(0, 0), 2);
  EXPECT_EQ(replay.planes[0].At(0, 2), 3);
}

} // namespace
