#include "common/TraceValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/TraceFile.h"
#include "testkit/TempDir.h"

namespace {

struct WriterCase {
  const char* name;
  std::function<void(TraceFile*)> write;
  const char* expected;
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

const int32_t kInts[] = {1, -2, 300};
const int16_t kShorts[] = {-7, 32767};
const int64_t kLongs[] = {5000000000LL, -1};
const double kDoubles[] = {1.5, -0.25};

std::vector<uint8_t> Bytes(int n) {
  std::vector<uint8_t> bytes(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 9);
  return bytes;
}

std::string HexRun(int n) {
  std::string text;
  char cell[8];
  for (int i = 0; i < n; ++i) {
    std::snprintf(cell, sizeof cell, "%02x ", (i * 9) & 0xFF);
    text += cell;
  }
  return text;
}

class TraceValueWriters : public testkit::TempDirTest, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(TraceValueWriters, WriteEachValueWithItsFormat) {
  std::string path = temp_.File("TableInfo.log");
  {
    auto file = OpenTraceFile(path.c_str());
    ASSERT_NE(file, nullptr);
    GetParam().write(file.get());
  }
  EXPECT_EQ(testkit::ReadFileText(path), GetParam().expected);
}

const std::string kThirtyTwo = HexRun(32);
const std::string kForty = HexRun(32) + "... more data exist* [40]";

INSTANTIATE_TEST_SUITE_P(
    Lists, TraceValueWriters,
    ::testing::Values(
        WriterCase{"ints", [](TraceFile* f) { TraceInts(kInts, 3, f); }, "1 -2 300 "},
        WriterCase{"shorts", [](TraceFile* f) { TraceShorts(kShorts, 2, f); }, "-7 32767 "},
        WriterCase{"int64s", [](TraceFile* f) { TraceInt64s(kLongs, 2, f); }, "5000000000 -1 "},
        WriterCase{"doubles", [](TraceFile* f) { TraceDoubles(kDoubles, 2, f); }, "1.500000 -0.250000 "},
        WriterCase{"32 bytes in full", [](TraceFile* f) { TraceBytes(Bytes(32).data(), 32, f); }, kThirtyTwo.c_str()},
        WriterCase{"40 bytes cut at 32", [](TraceFile* f) { TraceBytes(Bytes(40).data(), 40, f); }, kForty.c_str()},
        WriterCase{"null lists", [](TraceFile* f) {
                     TraceInts(nullptr, 3, f);
                     TraceBytes(nullptr, 40, f);
                     TraceDoubles(nullptr, 1, f);
                   },
                   "NULLNULLNULL"},
        WriterCase{"empty list", [](TraceFile* f) { TraceInts(kInts, 0, f); }, ""}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(TraceValueWriters, NullFileWritesNothing) {
  TraceInts(kInts, 3, nullptr);
  TraceBytes(nullptr, 3, nullptr);
}

} // namespace
