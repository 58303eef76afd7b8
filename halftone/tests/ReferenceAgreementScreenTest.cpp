// The optimised screening kernels against the plain reference model, byte for byte, on random
// rows, matrices, tables and spans, for every member of both screening tables.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ReferenceAgreementInputs.h"
#include "ScreenKernels.h"
#include "halftone_reference/BandBuffer.h"
#include "halftone_reference/KernelSelection.h"
#include "halftone_reference/MatrixScreen.h"

namespace halftone {
namespace {

using agreement::Chance;
using agreement::Rng;
using agreement::Uniform;

struct ScreenMember {
  ScreenKernel kernel;
  reference::ScreenVariant variant;
  std::string name;
};

std::string Describe(const reference::ScreenVariant& variant) {
  std::ostringstream s;
  s << "Screen" << variant.outputBits << "Bit" << variant.levelBytes * 8 << (variant.mono ? "Mono" : "");
  return s.str();
}

// Every kernel of both tables with the member the reference picks for the same row.
std::vector<ScreenMember> ScreenTableMembers() {
  std::map<ScreenKernel, ScreenMember> members;
  const struct {
    const ScreenKernelTableRow* rows;
    int32_t separationKind;
  } tables[] = {{kScreenKernelTable, 1}, {kScreenKernelTableMono, 4}};
  for (const auto& table : tables) {
    for (const ScreenKernelTableRow* row = table.rows; row->key != -1; ++row) {
      for (const int32_t size : {1, 2}) {
        const ScreenKernel kernel = size == 1 ? row->kernel8 : row->kernel16;
        const auto variant = reference::SelectScreenKernel(table.separationKind, size, row->key);
        EXPECT_NE(kernel, nullptr) << "key " << row->key;
        EXPECT_TRUE(variant.has_value()) << "key " << row->key;
        if (kernel == nullptr || !variant) {
          continue;
        }
        const auto [it, added] = members.try_emplace(kernel, ScreenMember{kernel, *variant, Describe(*variant)});
        EXPECT_EQ(it->second.name, Describe(*variant)) << "one kernel serves two members";
      }
    }
  }
  std::vector<ScreenMember> list;
  for (const auto& [kernel, member] : members) {
    list.push_back(member);
  }
  return list;
}

TEST(ScreenKernelAgreement, TablesHoldTheEightMembersUnderKeys1_2And34) {
  for (const ScreenKernelTableRow* table : {kScreenKernelTable, kScreenKernelTableMono}) {
    std::vector<int32_t> keys;
    for (const ScreenKernelTableRow* row = table; row->key != -1; ++row) {
      keys.push_back(row->key);
    }
    EXPECT_EQ(keys, (std::vector<int32_t>{1, 2, 34}));
  }
  EXPECT_EQ(ScreenTableMembers().size(), 8u);
}

// One random row screened span by span through both; the first differing byte is reported.
template <typename Level>
void CompareOnRandomRow(const ScreenMember& member, Rng& rng, const std::vector<int32_t>* tables, int32_t caseIndex) {
  const int32_t top = sizeof(Level) == 2 ? 65535 : 255;
  const int32_t width = agreement::RandomWidth(rng);
  const int32_t stride = reference::BandStride(width, int32_t(sizeof(Level)));
  // Each plane row in its own allocation of exactly one band stride, so that a read past the
  // row is caught by the address sanitizer.
  const std::vector<Level> levels = agreement::MakeRandomRow<Level>(rng, stride, top);
  const bool withAttributes = Chance(rng, 60);
  std::vector<Level> attributes;
  if (withAttributes) {
    attributes = agreement::MakeRandomRow<Level>(rng, stride, sizeof(Level) == 2 ? 0xFFFF : 0xFF);
  }
  const agreement::RandomMatrix m = agreement::MakeRandomMatrix(rng);
  const int32_t y = Chance(rng, 20) ? 0 : Uniform(rng, 0, 5000);
  const int32_t pixelsPerByte = 8 / member.variant.outputBits;
  const int32_t outBytes = (width + 7) / 8 * 8 / pixelsPerByte;
  std::vector<uint8_t> kernelOut(static_cast<size_t>(outBytes));
  for (uint8_t& b : kernelOut) {
    b = uint8_t(Uniform(rng, 0, 255));
  }
  std::vector<uint8_t> referenceOut = kernelOut;

  const int32_t* const pair[2] = {tables[0].data(), tables[1].data()};
  const reference::LevelTables referenceTables{{tables[0].data(), tables[1].data()}};
  const reference::Matrix referenceMatrix = agreement::ToReference(m.engine);
  const void* attributeRow = withAttributes ? attributes.data() : nullptr;
  for (const agreement::Span& span : agreement::MakeSpans(rng, width)) {
    member.kernel(kernelOut.data(), 0, levels.data(), attributeRow, pair, &m.engine, &m.origin, span.x0, span.n, y);
    reference::ScreenSpan(member.variant, referenceOut.data(), levels.data(), attributeRow, referenceTables,
                          referenceMatrix, agreement::ToReference(m.origin), span.x0, span.n, y);
    for (size_t i = 0; i < kernelOut.size(); ++i) {
      if (kernelOut[i] != referenceOut[i]) {
        ADD_FAILURE() << member.name << " case " << caseIndex << ": byte " << i << " is 0x" << std::hex
                      << int(kernelOut[i]) << ", the reference gives 0x" << int(referenceOut[i]) << std::dec
                      << " (width " << width << ", span " << span.x0 << "+" << span.n << ", y " << y << ", matrix "
                      << m.engine.width << "x" << m.engine.height << " shifts " << m.engine.columnShift << "/"
                      << m.engine.rowShift << ", origin " << m.origin.x << "," << m.origin.y
                      << (withAttributes ? ", attributes" : "") << ")";
        return;
      }
    }
  }
}

TEST(ScreenKernelAgreement, EveryMemberMatchesTheReferenceOnRandomRows) {
  constexpr int32_t kTableSets = 5;
  constexpr int32_t kRowsPerTableSet = 100;
  for (const ScreenMember& member : ScreenTableMembers()) {
    Rng rng(0x5C12EE00u +
            uint32_t(member.variant.outputBits * 4 + member.variant.levelBytes * 2 + member.variant.mono));
    const int32_t levelCount = member.variant.levelBytes == 2 ? kLevelCount16 : kLevelCount8;
    const int32_t perLevel = member.variant.outputBits == 2 ? kThresholdsPerLevel2Bit : kThresholdsPerLevel1Bit;
    for (int32_t set = 0; set < kTableSets; ++set) {
      const std::vector<int32_t> tables[2] = {agreement::MakeRandomTable(rng, levelCount, perLevel, 4096),
                                              agreement::MakeRandomTable(rng, levelCount, perLevel, 4096)};
      for (int32_t row = 0; row < kRowsPerTableSet; ++row) {
        const int32_t caseIndex = set * kRowsPerTableSet + row;
        if (member.variant.levelBytes == 2) {
          CompareOnRandomRow<uint16_t>(member, rng, tables, caseIndex);
        } else {
          CompareOnRandomRow<uint8_t>(member, rng, tables, caseIndex);
        }
      }
    }
  }
}

} // namespace
} // namespace halftone
