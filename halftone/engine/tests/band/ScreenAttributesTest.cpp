// The screen call of a band row with an attribute plane: where no pixel of the span has the bit
// that selects table 1 the codes are those of no plane at all, and where one has it (inside the
// span) they are the kernel's own with the plane.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "HalftoneStage.h"
#include "JobTables.h"
#include "ScreenKernels.h"
#include "screening/ScreenFixtures.h"

namespace halftone {
namespace {

using testing::MatrixFixture;
using testing::TablePair;

struct AttributeRow {
  const char* name;
  int32_t table1Pixel; // the pixel given bit 0x40, -1 for none
  bool changes;        // the codes differ from those without a plane
};

template <typename Level>
void ExpectScreenedRows(const ScreenKernelPair& pair, ScreenKernel kernel, int32_t shift) {
  const MatrixFixture m(4, 4, 1, 2, 7, [](int32_t r, int32_t c) { return static_cast<uint16_t>((r * 4 + c) * 256); });
  TablePair never(kThresholdsPerLevel2Bit), always(kThresholdsPerLevel2Bit);
  always.Set(200, {4096, 4096, 4096});
  const bool wide = sizeof(Level) == 2;
  SmlTable tables[2]{};
  tables[0].amounts = wide ? never.t16.data() : never.t8.data();
  tables[1].amounts = wide ? always.t16.data() : always.t8.data();
  const SmlTable* records[2] = {&tables[0], &tables[1]};
  const MatrixOrigin origin{0, 0};
  constexpr int32_t x0 = 5, n = 19;
  const std::vector<Level> levels(32, static_cast<Level>(200 << shift));
  const AttributeRow rows[] = {{"no table-1 bit", -1, false},
                               {"the bit before the span", x0 - 1, false},
                               {"the bit past the span", x0 + n, false},
                               {"the bit on the span's first pixel", x0, true},
                               {"the bit on its last pixel", x0 + n - 1, true}};
  std::mt19937 random(3);
  for (const AttributeRow& row : rows) {
    std::vector<Level> attributes(32);
    for (Level& a : attributes) a = static_cast<Level>(random() & ~0x40u);
    if (row.table1Pixel >= 0) attributes[static_cast<size_t>(row.table1Pixel)] |= 0x40;
    std::vector<uint8_t> withPlane(10, 0x5A), without(10, 0x5A), kernelOwn(10, 0x5A);
    InkLineCall call{withPlane.data(), levels.data(), attributes.data(), x0, n, &m.matrix, &origin, records, 3};
    ASSERT_EQ(RunScreenKernel(&pair, call), 0) << row.name;
    call.out = without.data();
    call.attributes = nullptr;
    ASSERT_EQ(RunScreenKernel(&pair, call), 0) << row.name;
    const int32_t* t[2] = {tables[0].amounts, tables[1].amounts};
    kernel(kernelOwn.data(), 0, levels.data(), attributes.data(), t, &m.matrix, &origin, x0, n, 3);
    EXPECT_EQ(withPlane, kernelOwn) << row.name;
    EXPECT_EQ(withPlane != without, row.changes) << row.name;
  }
}

TEST(ScreenAttributes, APlaneWithoutTheTable1BitInTheSpanScreensAsNoPlane) {
  const ScreenKernelPair eight{1, 1, Screen2Bit8, nullptr};
  const ScreenKernelPair sixteen{1, 2, nullptr, Screen2Bit16};
  ExpectScreenedRows<uint8_t>(eight, Screen2Bit8, 0);
  ExpectScreenedRows<uint16_t>(sixteen, Screen2Bit16, 8);
}

} // namespace
} // namespace halftone
