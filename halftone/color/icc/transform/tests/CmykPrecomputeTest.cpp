// The CMYK link steps on 9^4 links and 17^4 proofs sampled from writer-made profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "icc/IccElement.h"
#include "icc/IccProfile.h"
#include "icc/transform/CmykPrecompute.h"
#include "testkit/IccWriter.h"

namespace icc {
namespace {

namespace tw = testkit::icc;

// A profile's A2B0 tag read, built, flattened and sampled on a uniform grid.
class SampledProfile {
 public:
  SampledProfile(std::vector<uint8_t> bytes, int32_t grid) : bytes_(std::move(bytes)) {
    const IccProfileSource source{kIccSourceMemory, bytes_.data(), int32_t(bytes_.size())};
    IccProfile* profile = nullptr;
    if (IccOpenProfile(&source, &profile) != 0) return;
    IccHeaderRecord header;
    IccReadHeader(profile->stream, &header);
    const int32_t dataCode = IccSpaceCode(header.colorSpace), pcsCode = IccSpaceCode(header.pcs);
    IccTagSlot* slot = IccLoadTag(profile->tagTable, "A2B0");
    std::vector<uint8_t> raw;
    if (slot) {
      raw.assign(slot->data, slot->data + slot->size);
      IccReleaseTag(slot);
    }
    int32_t size = 0;
    std::vector<uint64_t> record;
    if (!raw.empty() && IccParseTag(profile, int32_t(raw.size()), raw.data(), &size, nullptr) == 0 && size > 0) {
      record.assign((size_t(size) + 7) / 8, 0);
      IccParseTag(profile, int32_t(raw.size()), raw.data(), &size, record.data());
      IccElementChain chain{};
      IccElementListInit(&chain.list);
      IccGetMajorVersion(profile, &chain.majorVersion);
      IccElement* input = IccAddElement(&chain.list, kIccNodeJoin, 0, IccChannelsOfSpaceCode(dataCode), dataCode, pcsCode);
      chain.output = IccElementsFromLutTag(input, reinterpret_cast<const IccTagRecord*>(record.data()), &chain.list,
                                           dataCode, pcsCode);
      if (chain.output) {
        IccSetElementPrecision(chain.output);
        IccStageList stages{};
        if (IccFlattenElements(&chain, 1, &stages) == 0) {
          const std::vector<int32_t> grids(4, grid);
          SamplingPlan plan{kGridUniform, 2, 16, grids.data(), {}};
          result_ = EvaluateStages(plan, stages, kEvalLine | kEvalCornerTable, &clut_, 0);
          IccFreeStages(&stages);
        }
      }
      IccFreeElementList(&chain.list);
    }
    IccFreeProfile(profile);
  }
  ~SampledProfile() {
    if (clut_.data) FreeStageData(&clut_);
  }
  bool Ok() const { return result_ == 0 && clut_.data; }
  SampledClut& Clut() { return clut_; }

 private:
  std::vector<uint8_t> bytes_;
  SampledClut clut_{};
  int32_t result_ = -1;
};

int64_t SumAt(const SampledClut& c, int i, int j, int k, int l) {
  const int32_t g = c.gridSizes[0];
  const int32_t* v = c.values + (((int64_t(i) * g + j) * g + k) * g + l) * 4;
  return int64_t(v[0]) + v[1] + v[2] + v[3];
}

TEST(CmykPrecompute, TotalInkLimitOnWriterProfiles) {
  for (int version : {2, 4}) {
    SampledProfile proof(tw::PrinterProfile(version, "CMYK", "Lab "), kProofGrid);
    SampledProfile link(tw::LinkProfile(version, "CMYK", "CMYK"), kLinkGrid);
    ASSERT_TRUE(proof.Ok());
    ASSERT_TRUE(link.Ok());
    ASSERT_EQ(proof.Clut().outputs, 3);
    ASSERT_EQ(link.Clut().outputs, 4);
    const MaxInkNode limit{0, 0, 0, 0, int32_t(65535 * 2.6)};
    // The subgrid limit is what the 17-point table keeps at its even points.
    ASSERT_EQ(ApplyTotalInkLimit(proof.Clut(), link.Clut(), limit), 0);
    ASSERT_EQ(link.Clut().gridSizes[0], 17);
    for (int i = 0; i < 17; i += 2) {
      for (int j = 0; j < 17; j += 2) {
        for (int k = 0; k < 17; k += 2) {
          for (int l = 0; l < 17; l += 2) ASSERT_LE(SumAt(link.Clut(), i, j, k, l), limit.total) << i << j << k << l;
        }
      }
    }
    // The pure-K line has no C, M or Y, and its first node no K.
    EXPECT_EQ(SumAt(link.Clut(), 0, 0, 0, 0), 0);
    for (int l = 0; l < 17; ++l) EXPECT_EQ(link.Clut().values[size_t(l) * 4], 0);
  }
}

TEST(CmykPrecompute, Table17KeepsTheNinePointNodes) {
  SampledProfile link(tw::LinkProfile(4, "CMYK", "CMYK"), kLinkGrid);
  ASSERT_TRUE(link.Ok());
  const std::vector<int32_t> nine(link.Clut().values, link.Clut().values + 9 * 9 * 9 * 9 * 4);
  ASSERT_EQ(BuildCmykTable17(link.Clut()), 0);
  const int32_t* v = link.Clut().values;
  for (int i = 0; i < 9; ++i) {
    for (int j = 0; j < 9; ++j) {
      for (int k = 0; k < 9; ++k) {
        for (int l = 0; l < 9; ++l) {
          for (int o = 0; o < 4; ++o) {
            ASSERT_EQ(v[((((2 * i) * 17 + 2 * j) * 17 + 2 * k) * 17 + 2 * l) * 4 + o],
                      nine[size_t((((i * 9 + j) * 9 + k) * 9 + l) * 4 + o)]);
          }
        }
      }
    }
  }
  // 17 points in: the preconditions refuse it.
  EXPECT_EQ(BuildCmykTable17(link.Clut()), kIccBadStage);
}

TEST(CmykPrecompute, PreconditionsAreChecked) {
  SampledProfile proof(tw::PrinterProfile(4, "CMYK", "Lab "), 9);
  SampledProfile link(tw::LinkProfile(4, "CMYK", "CMYK"), kLinkGrid);
  ASSERT_TRUE(proof.Ok() && link.Ok());
  const MaxInkNode limit{0, 0, 0, 0, 200000};
  EXPECT_EQ(ApplyTotalInkLimit(proof.Clut(), link.Clut(), limit), kIccBadStage); // proof of 9 points
  EXPECT_EQ(RebuildCmykFromLab(proof.Clut(), link.Clut(), limit), kIccBadStage);
  SampledProfile small(tw::LinkProfile(4, "CMYK", "CMYK"), 5);
  SampledProfile proof17(tw::PrinterProfile(4, "CMYK", "Lab "), kProofGrid);
  EXPECT_EQ(RebuildCmykFromLab(proof17.Clut(), small.Clut(), limit), kIccBadStage); // K step 0
  SampledProfile rgb(tw::LinkProfile(4, "RGB ", "CMYK"), 9);
  EXPECT_EQ(ApplyCmykOptions(0x10, proof.Clut(), rgb.Clut(), 4), kIccBadStage);
}

TEST(CmykPrecompute, BlackRegenerationAndInkScaling) {
  SampledProfile proof(tw::PrinterProfile(4, "CMYK", "Lab "), kProofGrid);
  SampledProfile link(tw::LinkProfile(4, "CMYK", "CMYK"), kLinkGrid);
  ASSERT_TRUE(proof.Ok() && link.Ok());
  const std::vector<int32_t> before(link.Clut().values, link.Clut().values + 9 * 9 * 9 * 9 * 4);
  const MaxInkNode limit{0, 0, 0, 0, int32_t(65535 * 2.4)};
  ASSERT_EQ(PrecomputeCmykLut(proof.Clut(), link.Clut(), limit), 0);
  for (int i = 0; i < 9 * 9 * 9 * 9; ++i) {
    const int32_t* v = link.Clut().values + i * 4;
    ASSERT_LE(int64_t(v[0]) + v[1] + v[2] + v[3], limit.total);
    for (int o = 0; o < 4; ++o) ASSERT_GE(v[o], 0);
  }
  // The pure-K line keeps its values unless the ink limit scales them.
  for (int l = 0; l < 9; ++l) {
    const int32_t* v = link.Clut().values + l * 4;
    const int64_t sum = int64_t(before[size_t(l * 4)]) + before[size_t(l * 4 + 1)] + before[size_t(l * 4 + 2)] + before[size_t(l * 4 + 3)];
    if (sum <= limit.total) {
      EXPECT_EQ(v[3], before[size_t(l * 4 + 3)]);
    }
  }
}

TEST(CmykPrecompute, XyzToLabAndSingleInkAxes) {
  int32_t grid[4] = {2, 2, 2, 2};
  std::vector<int32_t> values(16 * 3);
  for (int n = 0; n < 16; ++n) values[size_t(n * 3)] = 31595, values[size_t(n * 3 + 1)] = 32768, values[size_t(n * 3 + 2)] = 27031;
  values[5] = 27030;
  SampledClut xyz{};
  xyz.inputSpace = kIccSpaceCmyk, xyz.outputSpace = kIccSpaceXyz, xyz.inputs = 4, xyz.outputs = 3;
  xyz.gridSizes = grid, xyz.values = values.data();
  SampledClut other = xyz;
  other.outputSpace = kIccSpaceLab;
  EXPECT_EQ(ConvertClutXyzToLab(other, 4), 0); // not CMYK to XYZ: unchanged
  EXPECT_EQ(values[0], 31595);
  ASSERT_EQ(ConvertClutXyzToLab(xyz, 4), 0);
  EXPECT_EQ(xyz.outputSpace, kIccSpaceLab);
  EXPECT_EQ(values[0], 65535);
  EXPECT_EQ(values[1], 0x7FFF);
  EXPECT_EQ(values[2], 0x7FFF);
  EXPECT_EQ(values[5], 0x8000);

  SampledProfile proof(tw::PrinterProfile(4, "CMYK", "Lab "), kProofGrid);
  SampledProfile link(tw::LinkProfile(4, "CMYK", "CMYK"), kLinkGrid);
  ASSERT_TRUE(proof.Ok() && link.Ok());
  link.Clut().inputSpace = link.Clut().outputSpace = kIccSpaceCmyk;
  ASSERT_EQ(ApplyCmykOptions(0x10 | 0x40, proof.Clut(), link.Clut(), 4), 0);
  // The cyan axis is a pure, rising cyan ramp from 0.
  for (int i = 0; i < 9; ++i) {
    const int32_t* v = link.Clut().values + int64_t(i) * 9 * 9 * 9 * 4;
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 0);
    EXPECT_EQ(v[3], 0);
    if (i == 0) {
      EXPECT_EQ(v[0], 0);
    } else {
      EXPECT_GE(v[0], v[-9 * 9 * 9 * 4]);
    }
  }
}

TEST(CmykPrecompute, TetrahedronLocation) {
  const int32_t v[4][3] = {{0, 0, 0}, {4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}};
  const int32_t inside[3] = {500, 500, 500}, outside[3] = {4000, 4000, 4000};
  int32_t w[6];
  EXPECT_EQ(LocateInTetrahedron(inside, v, w), 1);
  EXPECT_GE(w[5], w[4]);
  EXPECT_EQ(LocateInTetrahedron(outside, v, w), 0);
  const int32_t twice[4][3] = {{0, 0, 0}, {0, 0, 0}, {0, 4096, 0}, {0, 0, 4096}};
  EXPECT_EQ(TetrahedronIsProper(twice), 0);
  EXPECT_EQ(LocateInTetrahedron(inside, twice, w), 0);
  int32_t corners[8][3];
  CellCorners(17, 1, 2, 3, corners);
  EXPECT_EQ(corners[0][0], 4096);
  EXPECT_EQ(corners[7][2], 16384);
  CellCorners(5, 3, 0, 0, corners);
  EXPECT_EQ(corners[1][0], 65535);
}

} // namespace
} // namespace icc

namespace icc {
namespace {

TEST(CmykPrecompute, BlackStepRulesOnASmallLink) {
  // Grid 2 x 2 x 2 x 5; node (1, 0, 0, l) has the K line below, every other node 0.
  int32_t grid[4] = {2, 2, 2, 5};
  std::vector<int32_t> values(2 * 2 * 2 * 5 * 4, 0);
  auto at = [&](int i, int j, int k, int l) { return values.data() + ((((i * 2 + j) * 2 + k) * 5) + l) * 4; };
  const int32_t gentle[5] = {0, 100, 200, 300, 2000}, steep[5] = {0, 1000, 1100, 1200, 1300};
  for (int l = 0; l < 5; ++l) at(1, 0, 0, l)[3] = gentle[l], at(0, 1, 0, l)[3] = steep[l];
  SampledClut link{};
  link.inputs = link.outputs = 4, link.gridSizes = grid, link.values = values.data();
  ASSERT_EQ(PrecomputeCmykLut(link, link, MaxInkNode{0, 0, 0, 0, 4 * 65535}), 0);
  // Every step at or below 768: the line's mean step 2000 / 4 up to its last node, which keeps its K.
  const int32_t meanStep[5] = {0, 500, 1000, 1500, 2000};
  for (int l = 0; l < 5; ++l) EXPECT_EQ(at(1, 0, 0, l)[3], meanStep[l]) << l;
  // A first step above 768 sets v = 1000 and m = 1: only node 0 takes l x v, the rest keep K.
  for (int l = 0; l < 5; ++l) EXPECT_EQ(at(0, 1, 0, l)[3], steep[l]) << l;
  // The pure-K line (C = M = Y = index 0) keeps its values.
  EXPECT_EQ(at(0, 0, 0, 4)[3], 0);
}

TEST(CmykPrecompute, CyanRampWithFullInkEndKeepsTheBoostAtOne) {
  SampledProfile proof(tw::PrinterProfile(4, "CMYK", "Lab "), kProofGrid);
  ASSERT_TRUE(proof.Ok());
  int32_t grid[4] = {9, 9, 9, 9};
  std::vector<int32_t> values(9 * 9 * 9 * 9 * 4, 30000);
  auto at = [&](int i, int j, int k, int l) { return values.data() + ((((i * 9 + j) * 9 + k) * 9) + l) * 4; };
  at(8, 0, 0, 0)[0] = 65535;
  SampledClut link{};
  link.inputSpace = link.outputSpace = kIccSpaceCmyk;
  link.inputs = link.outputs = 4, link.gridSizes = grid, link.values = values.data();
  ASSERT_EQ(ApplyCmykOptions(0x10, proof.Clut(), link, 4), 0);
  EXPECT_EQ(at(0, 0, 0, 0)[0], 0);
  EXPECT_EQ(at(4, 0, 0, 0)[0], 30000); // b = 1: the axis keeps its cyan, the other inks go
  EXPECT_EQ(at(4, 0, 0, 0)[1], 0);
  EXPECT_EQ(at(8, 0, 0, 0)[0], 65535);
  // Next to the axis (h = 1, r = 4): cyan times e = 1, the others times d = 7 / 16.
  EXPECT_EQ(at(4, 1, 0, 0)[0], 30000);
  EXPECT_EQ(at(4, 1, 0, 0)[1], 13125);
  // At distance r and beyond nothing changes.
  EXPECT_EQ(at(4, 4, 0, 0)[1], 30000);
}

} // namespace
} // namespace icc

namespace icc {
namespace {

// A 17^4 CMYK-to-Lab proof whose Lab is `lab` of the node indices, as the search's Lab table
// ([K][C][M][Y] rows) and as the proof record the search evaluates candidates on.
class SyntheticProof {
 public:
  template <class F> explicit SyntheticProof(F lab) : table_(new int32_t[kNodes][3]), values_(kNodes * 3) {
    for (int k = 0; k < 17; ++k)
      for (int c = 0; c < 17; ++c)
        for (int m = 0; m < 17; ++m)
          for (int y = 0; y < 17; ++y) {
            int32_t* row = table_[size_t(((k * 17 + c) * 17 + m) * 17 + y)];
            lab(c, m, y, k, row);
            std::copy(row, row + 3, values_.data() + size_t((((c * 17 + m) * 17 + y) * 17 + k) * 3));
          }
    for (size_t r = 0; r < size_t(17 * 17 * 17); ++r) rows_.push_back(&table_[r * 17]);
    proof_.inputSpace = kIccSpaceCmyk, proof_.outputSpace = kIccSpaceLab;
    proof_.inputs = 4, proof_.outputs = 3, proof_.bits = 16, proof_.gridSizes = grid_, proof_.values = values_.data();
  }
  LabTable Lab() const { return rows_.data(); }
  const SampledClut& Proof() const { return proof_; }
  void At(int c, int m, int y, int k, int32_t out[3]) const {
    std::copy_n(table_[size_t(((k * 17 + c) * 17 + m) * 17 + y)], 3, out);
  }

 private:
  static constexpr size_t kNodes = 17 * 17 * 17 * 17;
  std::unique_ptr<int32_t[][3]> table_;
  std::vector<int32_t> values_;
  std::vector<const int32_t (*)[3]> rows_;
  int32_t grid_[4] = {17, 17, 17, 17};
  SampledClut proof_{};
};

TEST(CmykPrecompute, InverseSearchFindsTheNodeStartsAtZeroAtTheLimitAndCopesWithFlatCells) {
  // Lab affine in the indices: every cell is a proper image of the cube.
  const SyntheticProof affine([](int c, int m, int y, int k, int32_t* out) {
    out[0] = 60000 - 900 * (c + m + y) - 400 * k;
    out[1] = 32768 + 1500 * (c - m);
    out[2] = 32768 + 1500 * (m - y);
  });
  int32_t target[3], out[3];
  affine.At(6, 9, 3, 2, target);
  const MaxInkNode free{0, 0, 0, 0, 4 * 65535};
  ASSERT_EQ(SearchInverse(affine.Lab(), 0.0, 2, free, 2 * 4096.0, affine.Proof(), target, out), 1);
  const int32_t want[3] = {6 * 4096, 9 * 4096, 3 * 4096};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], want[i], 8) << i;

  // Every node at or above the ink limit: the search stays in the cell at (0, 0, 0).
  const MaxInkNode full{0, 0, 0, 0, 2 * 4096};
  EXPECT_EQ(SearchInverse(affine.Lab(), 0.0, 2, full, 2 * 4096.0, affine.Proof(), target, out), 0);
  for (int i = 0; i < 3; ++i) EXPECT_LE(out[i], 4096) << i;

  // Yellow changes nothing: every cell has equal corners. The coarse search still lands on the
  // target's cyan and magenta.
  const SyntheticProof flat([](int c, int m, int, int k, int32_t* out) {
    out[0] = 60000 - 900 * (c + m) - 400 * k;
    out[1] = 32768 + 1500 * (c - m);
    out[2] = 32768 + 700 * m;
  });
  flat.At(6, 9, 3, 2, target);
  SearchInverse(flat.Lab(), 0.0, 2, free, 2 * 4096.0, flat.Proof(), target, out);
  EXPECT_NEAR(out[0], want[0], 64);
  EXPECT_NEAR(out[1], want[1], 64);
}

} // namespace
} // namespace icc

namespace icc {
namespace {

TEST(CmykPrecompute, RebuildKeepsNodesFarFromTheBlackAxis) {
  SampledProfile proof(tw::PrinterProfile(4, "CMYK", "Lab "), kProofGrid);
  ASSERT_TRUE(proof.Ok());
  int32_t grid[4] = {9, 9, 9, 9};
  std::vector<int32_t> values(9 * 9 * 9 * 9 * 4);
  auto at = [&](int i, int j, int k, int l) { return values.data() + ((((i * 9 + j) * 9 + k) * 9) + l) * 4; };
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j)
      for (int k = 0; k < 9; ++k)
        for (int l = 0; l < 9; ++l) {
          int32_t* n = at(i, j, k, l);
          n[0] = i * 7000, n[1] = j * 6000, n[2] = k * 5000, n[3] = l * 4000;
        }
  const std::vector<int32_t> before = values;
  SampledClut link{};
  link.inputSpace = link.outputSpace = kIccSpaceCmyk;
  link.inputs = link.outputs = 4, link.gridSizes = grid, link.values = values.data();
  ASSERT_EQ(RebuildCmykFromLab(proof.Clut(), link, MaxInkNode{0, 0, 0, 0, 4 * 65535}), 0);
  auto same = [&](int i, int j, int k, int l) {
    const size_t o = size_t(at(i, j, k, l) - values.data());
    return std::equal(values.begin() + long(o), values.begin() + long(o + 4), before.begin() + long(o));
  };
  // P = |(C, M, Y)| in subgrid steps of 8 or more: G reaches 1 on the first try, the node stays.
  for (int l = 1; l < 9; ++l) {
    EXPECT_TRUE(same(8, 0, 0, l)) << l;
    EXPECT_TRUE(same(0, 8, 0, l)) << l;
    EXPECT_TRUE(same(6, 6, 0, l)) << l; // P = 8.49
    EXPECT_TRUE(same(8, 8, 8, l)) << l;
  }
  // Nearer the axis the node is searched again, and so is every node at K index 0.
  int moved = 0;
  for (int l = 1; l < 9; ++l) moved += same(2, 1, 0, l) ? 0 : 1;
  EXPECT_GT(moved, 0);
  EXPECT_FALSE(same(8, 0, 0, 0));
}

} // namespace
} // namespace icc

namespace icc {
namespace {

// A 9^4 link whose C, M, Y are `fill` everywhere and whose K is the node's K index x 1000.
struct NineLink {
  int32_t grid[4] = {9, 9, 9, 9};
  std::vector<int32_t> values = std::vector<int32_t>(9 * 9 * 9 * 9 * 4);
  SampledClut clut{};
  explicit NineLink(int32_t fill) {
    for (size_t n = 0; n < values.size() / 4; ++n) {
      std::fill_n(values.begin() + long(n * 4), 3, fill);
      values[n * 4 + 3] = int32_t(n % 9) * 1000;
    }
    clut.inputSpace = clut.outputSpace = kIccSpaceCmyk;
    clut.inputs = clut.outputs = 4, clut.gridSizes = grid, clut.values = values.data();
  }
  int32_t* At(int c, int m, int y, int k) { return values.data() + ((((c * 9 + m) * 9 + y) * 9) + k) * 4; }
  void Set(int c, int m, int y, int k, int32_t cmy) { std::fill_n(At(c, m, y, k), 3, cmy); }
};

TEST(CmykPrecompute, FailedNodesAreRefilledFromTheirPlacedNeighbours) {
  NineLink link(0);
  std::vector<int32_t> flags(9 * 9 * 9 * 9, 0);
  auto fail = [&](int c, int m, int y, int k, int32_t garbage) {
    flags[size_t(((c * 9 + m) * 9 + y) * 9 + k)] = 1;
    link.Set(c, m, y, k, garbage);
  };
  struct Case {
    const char* name;
    int idx[4];
    int32_t want;
  };
  // Two failed nodes on one K line, below them 3000: the first averages its K interpolation
  // (lo 2, hi 5: (1 + 2 x 3000 + 0) / 3 = 2000) with three axes of 0: (2000 + 2) / 4 = 500. The
  // second then counts it as placed: (1 + 500 + 0) / 2 = 250, (250 + 2) / 4 = 63.
  link.Set(4, 4, 4, 2, 3000);
  fail(4, 4, 4, 3, 65535);
  fail(4, 4, 4, 4, 65535);
  // A C line on the cube's far edge (only C usable): index 0 is taken though it failed itself;
  // (1 + 2 x 900 + 0) / 3 = 600, then (1 + 600 + 0) / 2 = 300.
  fail(0, 8, 8, 8, 900);
  fail(1, 8, 8, 8, 40000);
  fail(2, 8, 8, 8, 40000);
  // At index 0 or 8 on every axis there is nothing to interpolate along: the node keeps its values.
  fail(8, 0, 0, 8, 12345);
  const Case cases[] = {
      {"first of two on a K line", {4, 4, 4, 3}, 500}, {"second sees the first as placed", {4, 4, 4, 4}, 63},
      {"corner keeps its values", {0, 8, 8, 8}, 900},  {"below: index 0 though failed", {1, 8, 8, 8}, 600},
      {"next one along", {2, 8, 8, 8}, 300},           {"other corner", {8, 0, 0, 8}, 12345},
      {"placed node untouched", {4, 4, 4, 2}, 3000},
  };
  FillFailedNodes(link.clut, flags.data());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t* v = link.At(c.idx[0], c.idx[1], c.idx[2], c.idx[3]);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(v[ch], c.want) << ch;
    EXPECT_EQ(v[3], c.idx[3] * 1000); // K is not refilled
  }
  EXPECT_EQ(flags[size_t(((4 * 9 + 4) * 9 + 4) * 9 + 4)], 0);
  EXPECT_EQ(flags[size_t(((8 * 9 + 0) * 9 + 0) * 9 + 8)], 1);
}

TEST(CmykPrecompute, NodesWhoseSearchesAllFailKeepTheirColour) {
  // Lab affine in the indices, and an ink limit no grid point is under: no search places a node.
  // (1 + 0.4 t) P - 4 passes ln 49 by try 18 for every P >= 1, so each node near the black axis
  // ends with G = 1 and keeps its own values, not the last failed try's; only K index 0 moves.
  const SyntheticProof affine([](int c, int m, int y, int k, int32_t* out) {
    out[0] = 60000 - 900 * (c + m + y) - 400 * k;
    out[1] = 32768 + 1500 * (c - m);
    out[2] = 32768 + 1500 * (m - y);
  });
  NineLink link(0);
  for (int c = 0; c < 9; ++c)
    for (int m = 0; m < 9; ++m)
      for (int y = 0; y < 9; ++y)
        for (int k = 0; k < 9; ++k) {
          int32_t* v = link.At(c, m, y, k);
          v[0] = 40000, v[1] = 30000, v[2] = 20000, v[3] = 4000 * k;
        }
  const std::vector<int32_t> before = link.values;
  ASSERT_EQ(RebuildCmykFromLab(affine.Proof(), link.clut, MaxInkNode{0, 0, 0, 0, 1}), 0);
  int moved = 0;
  for (int c = 0; c < 9; ++c)
    for (int m = 0; m < 9; ++m)
      for (int y = 0; y < 9; ++y)
        for (int k = 1; k < 9; ++k) {
          const size_t o = size_t(link.At(c, m, y, k) - link.values.data());
          ASSERT_TRUE(std::equal(before.begin() + long(o), before.begin() + long(o + 4), link.values.begin() + long(o)))
              << c << m << y << k;
        }
  for (int c = 1; c < 9; ++c) moved += link.At(c, 0, 0, 0)[0] != 40000;
  EXPECT_EQ(moved, 8);
}

} // namespace
} // namespace icc
