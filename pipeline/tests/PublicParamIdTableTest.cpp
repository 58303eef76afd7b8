/*
 * Compares the table of public and internal parameter ids with a list written out by hand, then
 * looks up ids that the table lacks. The comparison goes row by row, so it fixes the order as well
 * as the content, and a row added to the table must be added here at the same place.
 */
#include "PublicParamIdTable.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using namespace pipeline;

// Every row as public/internal, written out independently of how the table is built.
const std::vector<std::pair<int32_t, int32_t>> kExpectedRows = {
    {100, 256},  {101, 257},  {102, 258},  {103, 259},  {200, 512},  {201, 513},  {202, 514},  {203, 515},
    {204, 516},  {205, 517},  {206, 518},  {207, 519},  {208, 520},  {300, 768},  {301, 769},  {302, 770},
    {303, 771},  {304, 772},  {305, 773},  {306, 774},  {307, 775},  {308, 776},  {309, 777},  {310, 778},
    {311, 779},  {312, 780},  {313, 781},  {314, 782},  {322, 796},  {400, 1024}, {401, 1025}, {402, 1026},
    {403, 1027}, {404, 1028}, {405, 1029}, {406, 1030}, {407, 1031}, {408, 1032}, {409, 1033}, {410, 1034},
    {411, 1035}, {412, 1036}, {413, 1037}, {414, 1038}, {415, 1039}, {416, 1040}, {417, 1041}, {418, 1042},
    {419, 1043}, {500, 1280}, {501, 1281}, {502, 1282}, {503, 1283}, {504, 1284}, {505, 1285}, {506, 1286},
    {507, 1287}, {508, 1288}, {509, 1289}, {510, 1290}, {511, 1291}, {600, 1536}, {601, 1537}, {602, 1538},
    {603, 1539}, {604, 1540}, {605, 1541}, {606, 1542}, {607, 1543}, {608, 1544}, {609, 1545}, {610, 1546},
    {611, 1547}, {612, 1548}, {613, 1549}, {614, 1550}, {615, 1551}, {616, 1552}, {617, 1553}, {618, 1554},
    {619, 1555}, {620, 1556}, {621, 1557}, {622, 1570}, {700, 1792}, {701, 1793}, {702, 1794}, {703, 1795},
    {704, 1796}, {705, 1797}, {706, 1798}, {707, 1799}, {708, 1800}, {709, 1801}, {710, 1802}, {711, 1803},
    {712, 1804}, {713, 1805}, {714, 1806}, {715, 1807}, {716, 1808}, {717, 1809}, {800, 2048}, {801, 2049},
    {802, 2050}, {803, 2051}, {804, 2052}, {805, 2053}, {806, 2054}, {807, 2055}, {808, 2056}, {809, 2057},
    {810, 2058},
};

TEST(PublicParamIdTable, HoldsEveryRowSortedByInternalId) {
  // Stops the test on a size mismatch, since the loop indexes both tables with the same i.
  ASSERT_EQ(kExpectedRows.size(), PublicParamIdTable.size());
  for (size_t i = 0; i < kExpectedRows.size(); ++i) {
    EXPECT_EQ(PublicParamIdTable[i].public_id, kExpectedRows[i].first) << i;
    EXPECT_EQ(PublicParamIdTable[i].internal_id, kExpectedRows[i].second) << i;
    // The lookup runs from internal to public id, for example 770 to 302. Adding a fixed offset
    // within a block would not do: 314 is 782, but 322 is 796, not 790.
    EXPECT_EQ(LookupPublicParamId(kExpectedRows[i].second), kExpectedRows[i].first);
  }
}

TEST(PublicParamIdTable, IdsOutsideTheTableHaveNoPublicId) {
  // The ids sit at the edges and in the gaps: 255 is just below the first row, 783 and 786 lie
  // between 782 and 796, 1569 and 1571 surround 1570, and 2059 follows the last row.
  for (int32_t internal : {0, 255, 260, 521, 783, 786, 1044, 1569, 1571, 2059, 2314, 2366})
    EXPECT_EQ(LookupPublicParamId(internal), kNoPublicId) << internal;
}

} // namespace
