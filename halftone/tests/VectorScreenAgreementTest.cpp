// Every screening member of the vector instruction sets that run here against the scalar member
// of the same table slot, byte for byte, on random rows with long flat stretches (the vector runs
// take 32 pixels of one level at once), both level tables, spans long and short and edge bytes.
// (The scalar members are held to the plain model elsewhere.)
#include <gtest/gtest.h>

#include <vector>

#include "KernelIsa.h"
#include "ReferenceAgreementInputs.h"
#include "ScreenKernels.h"

namespace halftone {
namespace {

using agreement::Chance;
using agreement::Rng;
using agreement::Uniform;

// One random row screened span by span by both members; the first differing byte is reported.
template <typename Level>
void CompareScreenMembers(ScreenKernel vector, ScreenKernel scalar, int32_t outputBits, Rng& rng,
                          const std::vector<int32_t>* tables, const char* what) {
  const int32_t top = sizeof(Level) == 2 ? 65535 : 255;
  const int32_t width = Chance(rng, 50) ? Uniform(rng, 520, 3000) : agreement::RandomWidth(rng);
  const int32_t stride = (width + 8) / 8 * 8;
  const std::vector<Level> levels = agreement::MakeRandomRow<Level>(rng, stride, top);
  const bool withAttributes = Chance(rng, 50);
  std::vector<Level> attributes;
  if (withAttributes) {
    attributes = agreement::MakeRandomRow<Level>(rng, stride, top);
  }
  const agreement::RandomMatrix m = agreement::MakeRandomMatrix(rng);
  const int32_t y = Uniform(rng, 0, 5000);
  const int32_t outBytes = (width + 7) / 8 * outputBits;
  std::vector<uint8_t> got(static_cast<size_t>(outBytes));
  for (uint8_t& b : got) {
    b = uint8_t(Uniform(rng, 0, 255));
  }
  std::vector<uint8_t> expected = got;
  const int32_t* const pair[2] = {tables[0].data(), tables[1].data()};
  const void* attributeRow = withAttributes ? attributes.data() : nullptr;
  // One whole row now and then: spans of 512 pixels and more take the packed codes.
  std::vector<agreement::Span> spans = agreement::MakeSpans(rng, width);
  if (Chance(rng, 30)) {
    spans = {{0, width}};
  }
  for (const agreement::Span& span : spans) {
    vector(got.data(), 0, levels.data(), attributeRow, pair, &m.engine, &m.origin, span.x0, span.n, y);
    scalar(expected.data(), 0, levels.data(), attributeRow, pair, &m.engine, &m.origin, span.x0, span.n, y);
  }
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i], expected[i]) << what << " byte " << i << " (width " << width << ", matrix " << m.engine.width
                                   << "x" << m.engine.height << (withAttributes ? ", attributes" : "") << ")";
  }
}

TEST(VectorScreenAgreement, EveryVectorMemberWritesWhatTheScalarMemberWrites) {
  bool ran = false;
  for (KernelIsa isa : {KernelIsa::Sse41, KernelIsa::Avx2}) {
    if (!KernelIsaRuns(isa)) {
      continue;
    }
    ran = true;
    for (bool mono : {false, true}) {
      const ScreenKernelTableRow* vectorRow = ScreenKernelTableIn(isa, mono);
      const ScreenKernelTableRow* scalarRow = ScreenKernelTableIn(KernelIsa::Scalar, mono);
      for (; scalarRow->key != -1; ++scalarRow, ++vectorRow) {
        ASSERT_EQ(vectorRow->key, scalarRow->key);
        const int32_t outputBits = scalarRow->key & 15;
        const int32_t perLevel = outputBits == 2 ? kThresholdsPerLevel2Bit : kThresholdsPerLevel1Bit;
        Rng rng(0x5C4EE17u + uint32_t(scalarRow->key) * 3 + (mono ? 1 : 0));
        for (int32_t size : {1, 2}) {
          const int32_t levelCount = size == 2 ? kLevelCount16 : kLevelCount8;
          for (int32_t set = 0; set < 3; ++set) {
            const std::vector<int32_t> tables[2] = {agreement::MakeRandomTable(rng, levelCount, perLevel, 4096),
                                                    agreement::MakeRandomTable(rng, levelCount, perLevel, 4096)};
            for (int32_t row = 0; row < 40; ++row) {
              const ::testing::Message what = ::testing::Message()
                                              << KernelIsaName(isa) << " key " << scalarRow->key << " mono " << mono
                                              << " level bytes " << size << " row " << row;
              if (size == 1) {
                CompareScreenMembers<uint8_t>(vectorRow->kernel8, scalarRow->kernel8, outputBits, rng, tables,
                                              what.GetString().c_str());
              } else {
                CompareScreenMembers<uint16_t>(vectorRow->kernel16, scalarRow->kernel16, outputBits, rng, tables,
                                               what.GetString().c_str());
              }
              if (::testing::Test::HasFatalFailure()) {
                return;
              }
            }
          }
        }
      }
    }
  }
  if (!ran) {
    GTEST_SKIP() << "no vector set runs on this processor";
  }
}

} // namespace
} // namespace halftone
