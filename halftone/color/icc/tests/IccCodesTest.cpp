#include <gtest/gtest.h>

#include "icc/IccCodes.h"

using namespace icc;

TEST(IccCodes, FormatCodesDescribeBitsLayoutAndKind) {
  struct Case {
    int32_t code, bits, layout, kind;
  };
  const Case cases[] = {{0, 8, 0, 0},   {3, 16, 0, 1},  {4, 16, 0, 2},  {1, 8, 1, 0},   {6, 16, 1, 2},
                        {8, 16, 2, 2},  {9, 8, 7, 0},   {11, 16, 7, 2}, {13, 16, 6, 1}, {15, 8, 10, 0},
                        {16, 8, 8, 0},  {17, 8, 3, 0},  {19, 8, 5, 0},  {21, 16, 10, 2}, {23, 16, 3, 2},
                        {27, 16, 5, 2}, {29, 16, 9, 1}, {31, 8, 11, 0}, {36, 16, 12, 2}, {38, 16, 13, 1},
                        {40, 8, 14, 0}, {69, 16, 23, 2}};
  for (const Case& c : cases) {
    IccFormatInfo info{-1, -1, -1};
    IccDescribeFormat(c.code, &info);
    EXPECT_EQ(info.bits, c.bits) << c.code;
    EXPECT_EQ(info.layout, c.layout) << c.code;
    EXPECT_EQ(info.sampleKind, c.kind) << c.code;
  }
  for (int32_t code : {-1, 70, 1000}) {
    IccFormatInfo info{-7, -8, -9};
    IccDescribeFormat(code, &info);
    EXPECT_EQ(info.bits, -7);
    EXPECT_EQ(info.layout, -8);
    EXPECT_EQ(info.sampleKind, -9);
  }
}

TEST(IccCodes, SpaceSignaturesAndTheirMaps) {
  struct Case {
    const char* sig;
    int32_t code, elementSpace, channels;
  };
  const Case cases[] = {{"XYZ ", 5, 3, 3}, {"Lab ", 3, 2, 3}, {"RGB ", 1, 1, 3}, {"CMYK", 4, 4, 4},
                        {"GRAY", 2, 0, 1}, {"2CLR", 6, 6, 2}, {"YCbr", 7, 7, 3}, {"CMY ", 7, 7, 3},
                        {"3CLR", 7, 7, 3}, {"4CLR", 8, 8, 4}, {"5CLR", 9, 9, 5}, {"FCLR", 19, 19, 15},
                        {"rgb ", 0, 1, 0}, {"XYZ\0", 0, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(IccSpaceCode(c.sig), c.code) << c.sig;
    EXPECT_EQ(IccElementSpaceOfCode(c.code), c.elementSpace) << c.sig;
    EXPECT_EQ(IccChannelsOfSpaceCode(c.code), c.channels) << c.sig;
  }
  EXPECT_EQ(IccMinChannelsOfSpace(0), 1);
  EXPECT_EQ(IccMinChannelsOfSpace(5), 3);
  EXPECT_EQ(IccMinChannelsOfSpace(8), 4);
  EXPECT_EQ(IccMinChannelsOfSpace(19), 15);
  EXPECT_EQ(IccLayoutOfSpace(0), 10);
  EXPECT_EQ(IccLayoutOfSpace(7), 0);
  EXPECT_EQ(IccLayoutOfSpace(3), 9);
  EXPECT_EQ(IccLayoutOfSpace(9), 13);
  EXPECT_EQ(IccLayoutOfSpace(5), -1);
  EXPECT_EQ(IccChannelsOfLayout(2), 4);
  EXPECT_EQ(IccChannelsOfLayout(11), 0);
  EXPECT_EQ(IccChannelsOfLayout(23), 15);
}

TEST(IccCodes, FormatSpaceCheckRefusesCodesNoSpaceTakes) {
  for (int32_t space = 0; space <= 19; ++space)
    for (int32_t code : {16, 31, 32, 33}) EXPECT_EQ(IccCheckFormatSpace(code, space), kIccFormatMismatch) << space;
  for (int32_t code : {9, 10, 11, 34, 35, 36}) EXPECT_EQ(IccCheckFormatSpace(code, 8), kIccOk);
  EXPECT_EQ(IccCheckFormatSpace(37, 8), kIccFormatMismatch);
  EXPECT_EQ(IccCheckFormatSpace(25, 7), kIccOk);
  EXPECT_EQ(IccCheckFormatSpace(12, 1), kIccFormatMismatch);
  EXPECT_EQ(IccCheckFormatSpace(40, 10), kIccOk);
  EXPECT_EQ(IccCheckFormatSpace(39, 10), kIccFormatMismatch);
  EXPECT_EQ(IccCheckFormatSpace(0, 6), kIccFormatMismatch);
}

TEST(IccCodes, ErrorMaps) {
  EXPECT_EQ(IccMapApiError(-1601), -2400);
  EXPECT_EQ(IccMapApiError(-2500), -2900);
  EXPECT_EQ(IccMapApiError(-1000), -2000);
  EXPECT_EQ(IccMapApiError(-1200), -2200);
  EXPECT_EQ(IccMapApiError(-2400), -2800);
  EXPECT_EQ(IccMapApiError(7), -3000);
  EXPECT_EQ(IccNormalizeError(-1601), -3000);
  EXPECT_EQ(IccNormalizeError(-1201), -1201);
  EXPECT_EQ(IccNormalizeError(-1), -3000);
  EXPECT_EQ(IccNormalizeError(-2800), -2800);
}
