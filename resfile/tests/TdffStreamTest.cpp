// Streams: bounds of memory streams, files that cannot be opened or run short, typed transfers.
#include <gtest/gtest.h>

#include <cstring>

#include "common/TraceFile.h"
#include "resfile/TdffFormat.h"
#include "resfile/TdffStream.h"
#include "testkit/TempDir.h"

namespace {

TEST(TdffMemoryStream, SeeksUpToItsSizeAndNeverMovesOnAFailedTransfer) {
  uint8_t image[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  TdffMemoryStream stream(image, sizeof image);
  // The position just past the last byte is valid; one further is not.
  EXPECT_EQ(stream.Seek(10), TDFF_OK);
  EXPECT_EQ(stream.Seek(11), TDFF_ERR_MEMORY_ACCESS);
  ASSERT_EQ(stream.Seek(8), TDFF_OK);
  uint8_t out[4] = {};
  // Two bytes remain after position 8, so a read of four fails as a whole and the position stays
  // at 8.
  EXPECT_EQ(stream.Read(out, 4), TDFF_ERR_MEMORY_ACCESS);
  EXPECT_EQ(stream.Tell(), 8);
  EXPECT_EQ(stream.Read(out, 2), TDFF_OK);
  EXPECT_EQ(out[1], 9);
  EXPECT_EQ(stream.Tell(), 10);
  // Made for reading: the caller's image is never written.
  ASSERT_EQ(stream.Seek(0), TDFF_OK);
  // At position 0 the byte would fit, so the refusal comes from the read mode, not from the
  // bounds. out[0] holds 8 by now, so a write that got through would show in image[0].
  EXPECT_EQ(stream.Write(out, 1), TDFF_ERR_MEMORY_ACCESS);
  EXPECT_EQ(image[0], 0);
}

TEST(TdffMemoryStream, OverNoBytesHoldsNoImage) {
  uint8_t image[1] = {};
  // A valid pointer with size 0 still gives a stream that is not open.
  TdffMemoryStream stream(image, 0);
  EXPECT_FALSE(stream.IsOpen());
  uint8_t out = 0;
  EXPECT_EQ(stream.Read(&out, 1), TDFF_ERR_MEMORY_ACCESS);
  EXPECT_EQ(MakeTdffMemoryStream(nullptr, 4), nullptr);
}

TEST(TdffFileStream, MissingFileAndShortReads) {
  testkit::TempDir dir;
  // Nothing was written under this name, so the stream exists but is not open, and its calls
  // report the open error rather than a read error.
  TdffFileStream missing(dir.File("none.tdf").c_str(), kTraceReadBinary);
  EXPECT_FALSE(missing.IsOpen());
  uint8_t out[4] = {};
  EXPECT_EQ(missing.Read(out, 4), TDFF_ERR_FILE_OPEN);
  EXPECT_EQ(missing.Seek(0), TDFF_ERR_FILE_OPEN);
  EXPECT_EQ(MakeTdffFileStream(nullptr, kTraceReadBinary), nullptr);

  std::string path = dir.Write("two.bin", std::string("ab"));
  TdffFileStream two(path.c_str(), kTraceReadBinary);
  ASSERT_TRUE(two.IsOpen());
  EXPECT_EQ(two.Length(), 2u);
  // Getting two of the four bytes asked for counts as a failure, not as a partial success.
  EXPECT_EQ(two.Read(out, 4), TDFF_ERR_FILE_READ);
  // A file may be positioned past its end; the read there fails.
  EXPECT_EQ(two.Seek(100), TDFF_OK);
  EXPECT_EQ(two.Read(out, 1), TDFF_ERR_FILE_READ);
}

TEST(TdffStream, WritesNumbersInTheMarksByteOrder) {
  struct Case {
    uint16_t mark;
    uint8_t first;
    uint8_t last;
  };
  // Big-endian order needs an exact match with its mark; 0 and the arbitrary 0x1234 both give
  // little-endian. The number 1 is then 00 00 00 01 or 01 00 00 00, so the outer bytes tell the
  // order.
  for (Case c : {Case{kTdffBigEndianMark, 0, 1}, Case{0, 1, 0}, Case{0x1234, 1, 0}}) {
    uint8_t image[4] = {};
    // The third argument makes the stream writable.
    TdffMemoryStream stream(image, 4, true);
    stream.SetByteOrderMark(c.mark);
    ASSERT_EQ(stream.WriteLong(1), TDFF_OK);
    EXPECT_EQ(image[0], c.first) << c.mark;
    EXPECT_EQ(image[3], c.last) << c.mark;
  }
}

TEST(TdffStream, TypedReadsByElementType) {
  // Twelve bytes, enough for one record.
  uint8_t image[12] = {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6};
  TdffMemoryStream stream(image, sizeof image);
  stream.SetByteOrderMark(kTdffBigEndianMark);
  uint16_t record[6] = {};
  EXPECT_EQ(stream.ReadTyped(record, 200, 0), TDFF_OK); // count 0: nothing, whatever the type
  EXPECT_EQ(stream.ReadTyped(record, 200, 1), TDFF_ERR_PARAM);
  EXPECT_EQ(stream.ReadTyped(nullptr, kTdffUInt32, 1), TDFF_ERR_PARAM);
  // Records are read one at a time: a count of 2 is a parameter error, not a bounds error.
  EXPECT_EQ(stream.ReadTyped(record, kTdffRecord, 2), TDFF_ERR_PARAM);
  ASSERT_EQ(stream.ReadTyped(record, kTdffRecord, 1), TDFF_OK);
  // Ending at 12 shows that the refused calls above consumed nothing.
  EXPECT_EQ(stream.Tell(), 12);
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(record[5], 6);
}

TEST(TdffStream, StringsAreUnmaskedAndMustEndWithNul) {
  uint8_t good[3] = {'h' ^ TDFF_STRING_MASK, 'i' ^ TDFF_STRING_MASK, 0};
  char text[3] = {};
  TdffMemoryStream in(good, 3);
  ASSERT_EQ(in.ReadTyped(text, kTdffString, 3), TDFF_OK);
  EXPECT_STREQ(text, "hi");

  uint8_t unterminated[3] = {'h' ^ TDFF_STRING_MASK, 'i' ^ TDFF_STRING_MASK, 'x'};
  TdffMemoryStream bad(unterminated, 3);
  // The letters are masked as they should be; the missing nul alone fails the read.
  EXPECT_EQ(bad.ReadTyped(text, kTdffString, 3), TDFF_ERR_FILE_READ);

  // Whatever the last byte held, a zero is written there.
  uint8_t out[3] = {0xEE, 0xEE, 0xEE};
  TdffMemoryStream writer(out, 3, true);
  // The count of 3 includes the nul, so "ab" is stored and the 'c' gives way to the zero.
  ASSERT_EQ(writer.WriteTyped("abc", kTdffString, 3), TDFF_OK);
  EXPECT_EQ(out[0], 'a' ^ TDFF_STRING_MASK);
  EXPECT_EQ(out[2], 0);
}

} // namespace
