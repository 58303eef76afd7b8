// The optimised error-diffusion kernels against the plain reference model, byte for byte and
// error cell for error cell, on random runs of rows drawn span by span, for every member of
// the four error-diffusion tables.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ErrorDiffusionKernels.h"
#include "ErrorDiffusionState.h"
#include "ReferenceAgreementInputs.h"
#include "halftone_reference/BandBuffer.h"
#include "halftone_reference/DiffusionWeights.h"
#include "halftone_reference/ErrorDiffusion.h"
#include "halftone_reference/KernelSelection.h"

namespace halftone {
namespace {

using agreement::Chance;
using agreement::Rng;
using agreement::Uniform;

struct DiffusionMember {
  ErrorDiffusionKernel kernel;
  reference::DiffusionVariant variant;
  std::string name;
};

std::string Describe(const reference::DiffusionVariant& variant) {
  static const char* const kShapeNames[] = {"1x1_T6", "1x1", "2x1", "4x1", "1x2"};
  std::ostringstream s;
  s << "ErrDiff" << variant.outputBits << "Bit_";
  if (variant.outputBits == 2) {
    s << "Dot" << variant.dotClass << "_";
  }
  s << kShapeNames[int(variant.shapes)];
  return s.str();
}

struct DiffusionTable {
  const ErrorDiffusionTableRow* rows;
  int32_t bitPerColor;
  int32_t htType;
};

const DiffusionTable kTables[] = {{kErrorDiffusionTable1BitT6, 1, 6},
                                  {kErrorDiffusionTable1Bit, 1, 5},
                                  {kErrorDiffusionTable2BitT6, 2, 6},
                                  {kErrorDiffusionTable2Bit, 2, 5}};

// Every kernel of the four tables with the member the reference picks for the same row.
std::vector<DiffusionMember> TableMembers() {
  std::map<ErrorDiffusionKernel, DiffusionMember> members;
  for (const DiffusionTable& table : kTables) {
    for (const ErrorDiffusionTableRow* row = table.rows; row->ratioCode != 0; ++row) {
      const auto variant =
          reference::SelectDiffusionKernel(1, table.bitPerColor, table.htType, row->dotClass, row->ratioCode);
      EXPECT_NE(row->kernel, nullptr);
      EXPECT_TRUE(variant.has_value()) << "class " << row->dotClass << " ratio " << row->ratioCode;
      if (row->kernel == nullptr || !variant) {
        continue;
      }
      const auto [it, added] =
          members.try_emplace(row->kernel, DiffusionMember{row->kernel, *variant, Describe(*variant)});
      EXPECT_EQ(it->second.name, Describe(*variant)) << "one kernel serves two members";
    }
  }
  std::vector<DiffusionMember> list;
  for (const auto& [kernel, member] : members) {
    list.push_back(member);
  }
  return list;
}

TEST(ErrorDiffusionKernelAgreement, TablesHoldEveryClassAndRatioOnce) {
  for (const DiffusionTable& table : kTables) {
    std::vector<std::pair<int32_t, int32_t>> rows;
    for (const ErrorDiffusionTableRow* row = table.rows; row->ratioCode != 0; ++row) {
      rows.emplace_back(row->dotClass, row->ratioCode);
    }
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (int32_t dotClass = 0; dotClass < (table.bitPerColor == 2 ? 3 : 1); ++dotClass) {
      for (int32_t ratio = 1; ratio <= 4; ++ratio) {
        expected.emplace_back(dotClass, ratio);
      }
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, expected) << table.bitPerColor << "-bit, type " << table.htType;
  }
  // Only the equal-resolution members differ between halftone type 6 and the others.
  EXPECT_EQ(TableMembers().size(), 20u);
}

struct RowRun {
  int32_t width = 0;
  std::vector<uint8_t> levels;
  std::vector<uint8_t> attributes;
};

// A run of rows drawn span by span through both, the error line carried from row to row; the
// first differing output byte or error cell is reported.
void CompareOnRandomRun(const DiffusionMember& member, Rng& rng, const std::vector<int32_t>* tables,
                        const int32_t* thresholds, int32_t caseIndex) {
  const int32_t width = agreement::RandomWidth(rng);
  const int32_t stride = reference::BandStride(width, 1);
  const agreement::RandomMatrix m = agreement::MakeRandomMatrix(rng);
  const int32_t rowCount = Uniform(rng, 1, 6);
  const int32_t firstLine = Chance(rng, 20) ? 0 : Uniform(rng, 0, 5000);
  const bool withAttributes = Chance(rng, 50);
  const int32_t pixelsPerByte = 8 / member.variant.outputBits;
  const int32_t outBytes = (width + 7) / 8 * 8 / pixelsPerByte;

  std::vector<int32_t> kernelLine(static_cast<size_t>(stride + kErrorLineSpare));
  if (Chance(rng, 50)) {
    LineRandomState generator{};
    ErrorLinePair pair{{kernelLine.data(), nullptr}, int32_t(kernelLine.size()), 0, 1, Uniform(rng, 0, 1100)};
    FillRandomSigns(&pair, &generator, uint32_t(firstLine));
  } else {
    const int32_t spread = Chance(rng, 50) ? 2000 : 40000;
    for (int32_t& cell : kernelLine) {
      cell = Uniform(rng, -spread, spread);
    }
  }
  std::vector<int32_t> referenceLine = kernelLine;

  const int32_t* const pair[2] = {tables[0].data(), tables[1].data()};
  const reference::LevelTables referenceTables{{tables[0].data(), tables[1].data()}};
  const reference::Matrix referenceMatrix = agreement::ToReference(m.engine);
  for (int32_t r = 0; r < rowCount; ++r) {
    const int32_t y = firstLine + r;
    const std::vector<uint8_t> levels = agreement::MakeRandomRow<uint8_t>(rng, stride, 255);
    const std::vector<uint8_t> attributes =
        withAttributes ? agreement::MakeRandomRow<uint8_t>(rng, stride, 255) : std::vector<uint8_t>();
    const uint8_t* attributeRow = withAttributes ? attributes.data() : nullptr;
    std::vector<uint8_t> kernelOut(static_cast<size_t>(outBytes));
    for (uint8_t& b : kernelOut) {
      b = uint8_t(Uniform(rng, 0, 255));
    }
    std::vector<uint8_t> referenceOut = kernelOut;
    for (const agreement::Span& span : agreement::MakeSpans(rng, width)) {
      member.kernel(kernelOut.data(), 0, levels.data(), attributeRow, kernelLine.data() + kErrorLineMargin, pair,
                    &m.engine, &m.origin, thresholds, span.x0, span.n, y);
      reference::DiffuseSpan(member.variant, referenceOut.data(), levels.data(), attributeRow,
                             referenceLine.data() + kErrorLineMargin, referenceTables, referenceMatrix,
                             agreement::ToReference(m.origin), thresholds, span.x0, span.n, y);
      // Written only for a failure: the runs compare millions of spans.
      const auto where = [&] {
        std::ostringstream w;
        w << member.name << " case " << caseIndex << " (width " << width << ", row " << r << " of " << rowCount
            << ", span " << span.x0 << "+" << span.n << ", y " << y << ", matrix " << m.engine.width << "x"
            << m.engine.height << " shifts " << m.engine.columnShift << "/" << m.engine.rowShift << ", origin "
            << m.origin.x << "," << m.origin.y << (withAttributes ? ", attributes" : "") << ")";
        return w.str();
      };
      for (size_t i = 0; i < kernelOut.size(); ++i) {
        if (kernelOut[i] != referenceOut[i]) {
          ADD_FAILURE() << where() << ": byte " << i << " is 0x" << std::hex << int(kernelOut[i])
                        << ", the reference gives 0x" << int(referenceOut[i]);
          return;
        }
      }
      for (size_t i = 0; i < kernelLine.size(); ++i) {
        if (kernelLine[i] != referenceLine[i]) {
          ADD_FAILURE() << where() << ": error cell of pixel " << int32_t(i) - kErrorLineMargin << " is "
                        << kernelLine[i] << ", the reference gives " << referenceLine[i];
          return;
        }
      }
    }
  }
}

TEST(ErrorDiffusionKernelAgreement, EveryMemberMatchesTheReferenceOnRandomRuns) {
  constexpr int32_t kTableSets = 6;
  constexpr int32_t kRunsPerTableSet = 80;
  const reference::DiffusionThresholds weights = reference::InitErrorDiffusionWeights();
  for (const DiffusionMember& member : TableMembers()) {
    Rng rng(0xED000000u +
            uint32_t(member.variant.outputBits * 100 + member.variant.dotClass * 10 + int(member.variant.shapes)));
    const int32_t perLevel = member.variant.outputBits == 2 ? kThresholdsPerLevel2Bit : kThresholdsPerLevel1Bit;
    for (int32_t set = 0; set < kTableSets; ++set) {
      const std::vector<int32_t> tables[2] = {agreement::MakeRandomTable(rng, kLevelCount8, perLevel, 4080),
                                              agreement::MakeRandomTable(rng, kLevelCount8, perLevel, 4080)};
      // Mostly the decision tables the engine builds; now and then arbitrary ones.
      std::vector<int32_t> thresholds(weights.begin(), weights.end());
      if (set % 3 == 2) {
        for (int32_t& t : thresholds) {
          t = Uniform(rng, -kDotError, kDotError);
        }
      }
      for (int32_t run = 0; run < kRunsPerTableSet; ++run) {
        CompareOnRandomRun(member, rng, tables, thresholds.data(), set * kRunsPerTableSet + run);
      }
    }
  }
}

} // namespace
} // namespace halftone
