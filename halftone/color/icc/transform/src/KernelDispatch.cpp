// The dispatch tables, generated from one member list per family: the tables are indexed by depth
// pair, input count and output count, and each row is an instantiation of the family's template.
#include "icc/transform/KernelDispatch.h"

#include <array>
#include <utility>

#include "ClutKernels.h"
#include "NearestKernels.h"
#include "ShaperKernels.h"

namespace icc {

namespace {

using kernels::Family;

struct MemberName {
  char text[40] = {};
};

constexpr void Append(MemberName& name, int& at, const char* s) {
  while (*s) name.text[at++] = *s++;
}
constexpr void AppendNumber(MemberName& name, int& at, int v) {
  if (v >= 10) name.text[at++] = char('0' + v / 10);
  name.text[at++] = char('0' + v % 10);
}

constexpr MemberName NameOf(const char* family, int inBits, int outBits, int in, int out) {
  MemberName name;
  int at = 0;
  Append(name, at, family);
  AppendNumber(name, at, inBits);
  Append(name, at, "to");
  AppendNumber(name, at, outBits);
  if (in > 0) {
    Append(name, at, "_In");
    AppendNumber(name, at, in);
    Append(name, at, "Out");
    if (out == 0) {
      Append(name, at, "N");
    } else {
      AppendNumber(name, at, out);
    }
  }
  return name;
}

struct Member {
  KernelFunction function;
  MemberName name;
};

constexpr int kDepths[4][2] = {{8, 8}, {8, 16}, {16, 8}, {16, 16}};

// Row index = (depth pair x inputs + input) x outputs + output.
constexpr int kMultilinearIns[3] = {1, 3, 4};
constexpr int kClutOuts[4] = {1, 3, 4, 0};
template <size_t I>
constexpr Member MultilinearRow() {
  constexpr int dp = int(I) / 12, in = kMultilinearIns[(I / 4) % 3], out = kClutOuts[I % 4];
  constexpr int ib = kDepths[dp][0], ob = kDepths[dp][1];
  return {&kernels::ClutKernel<Family::Multilinear, ib, ob, in, out>,
          NameOf(in == 1 ? "ClutLookup" : "Multilinear", ib, ob, in, out)};
}

template <size_t I>
constexpr Member TetrahedralRow() {
  constexpr int dp = int(I) / 3, out = kClutOuts[I % 3];
  constexpr int ib = kDepths[dp][0], ob = kDepths[dp][1];
  return {&kernels::ClutKernel<Family::Tetrahedral, ib, ob, 3, out>, NameOf("Tetrahedral", ib, ob, 3, out)};
}

constexpr int kNearestIns[2] = {3, 4};
template <size_t I>
constexpr Member NearestRow() {
  constexpr int dp = int(I) / 6, in = kNearestIns[(I / 3) % 2], out = kClutOuts[I % 3];
  constexpr int ib = kDepths[dp][0], ob = kDepths[dp][1];
  return {&kernels::NearestKernel<ib, ob, in, out>, NameOf("Nearest", ib, ob, in, out)};
}

template <size_t I>
constexpr Member ShaperRow() {
  constexpr int ib = kDepths[I][0], ob = kDepths[I][1];
  return {&kernels::ShaperKernel<ib, ob>, NameOf("Shaper", ib, ob, 0, 0)};
}

template <template <size_t> class Row, size_t... I>
constexpr auto MakeTable(std::index_sequence<I...>) {
  return std::array<Member, sizeof...(I)>{Row<I>::value...};
}

template <size_t I> struct MultilinearEntry { static constexpr Member value = MultilinearRow<I>(); };
template <size_t I> struct TetrahedralEntry { static constexpr Member value = TetrahedralRow<I>(); };
template <size_t I> struct NearestEntry { static constexpr Member value = NearestRow<I>(); };
template <size_t I> struct ShaperEntry { static constexpr Member value = ShaperRow<I>(); };

constexpr auto kMultilinear = MakeTable<MultilinearEntry>(std::make_index_sequence<48>());
constexpr auto kTetrahedral = MakeTable<TetrahedralEntry>(std::make_index_sequence<12>());
constexpr auto kNearest = MakeTable<NearestEntry>(std::make_index_sequence<24>());
constexpr auto kShaper = MakeTable<ShaperEntry>(std::make_index_sequence<4>());

int DepthPair(const TransformEngine& e) {
  const int ib = e.layout.input.bits, ob = e.layout.output.bits;
  if ((ib != 8 && ib != 16) || (ob != 8 && ob != 16)) return -1;
  return (ib == 16 ? 2 : 0) + (ob == 16 ? 1 : 0);
}

int OutColumn(int32_t out, bool other) {
  if (out == 1) return 0;
  if (out == 3) return 1;
  if (out == 4) return 2;
  return other ? 3 : -1;
}

KernelSelection Selected(const Member& m) { return {m.function, m.name.text, kIccOk}; }
KernelSelection Refused(int32_t code) { return {nullptr, "", code}; }

KernelSelection SelectMultilinear(const TransformEngine& e) {
  if (e.setup.clutClass != 2) return Refused(kIccBadStage);
  const int dp = DepthPair(e);
  if (dp < 0) return Refused(kIccBadStage);
  const int in = e.setup.inChannels == 1 ? 0 : e.setup.inChannels == 3 ? 1 : e.setup.inChannels == 4 ? 2 : -1;
  if (in < 0) return Refused(kIccBadStage);
  const int out = OutColumn(e.setup.outChannels, true);
  // The n members write ChannelCount(output layout) samples of each node: never more than it has.
  if (out == 3 && ChannelCount(e.layout.output.layout) > e.setup.outChannels) return Refused(kIccBadStage);
  // A one-input CLUT is read by row or interpolated through its one-byte cells.
  if (in == 0 && e.setup.gridSize[0] > kMaxInterpolatedGrid &&
      e.setup.gridSize[0] != (1 << e.layout.input.bits)) {
    return Refused(kIccBadStage);
  }
  return Selected(kMultilinear[size_t((dp * 3 + in) * 4 + out)]);
}

KernelSelection SelectTetrahedral(const TransformEngine& e) {
  const int dp = DepthPair(e);
  if (dp < 0 || e.setup.inChannels != 3) return Refused(kIccBadStage);
  const int out = OutColumn(e.setup.outChannels, false);
  if (out < 0) return Refused(kIccBadStage);
  return Selected(kTetrahedral[size_t(dp * 3 + out)]);
}

KernelSelection SelectNearest(const TransformEngine& e) {
  const int dp = DepthPair(e);
  if (dp < 0) return Refused(kIccBadStage);
  const int in = e.setup.inChannels == 3 ? 0 : e.setup.inChannels == 4 ? 1 : -1;
  if (in < 0) return Refused(kIccBadStage);
  const int out = OutColumn(e.setup.outChannels, false);
  if (out < 0) return Refused(kIccBadStage);
  return Selected(kNearest[size_t((dp * 2 + in) * 3 + out)]);
}

KernelSelection SelectShaper(const TransformEngine& e) {
  const int dp = DepthPair(e);
  if (dp < 0 || e.setup.rows != 3 || e.setup.cols != 3) return Refused(kIccEngine1800);
  // The kernels read three input and three output tables.
  if (!e.shaper.inTables || !e.shaper.outTables || e.setup.shaperInCurve.channels < 3 ||
      e.setup.shaperOutCurve.channels < 3) {
    return Refused(kIccEngine1800);
  }
  // Each pixel is read and written as three samples, so a line of fewer would be overrun.
  if (e.layout.input.channels < 3 || e.layout.output.channels < 3) return Refused(kIccEngine1800);
  // Lab input becomes X, Y, Z before the input order picks from them: an order naming a fourth
  // sample would pick past the three.
  if ((e.flags & kEngineLabIn) && (e.flags & kEngineLabInKernel)) {
    int32_t order[16] = {};
    ChannelOrder(e.layout.input.layout, order);
    if (order[0] > 2 || order[1] > 2 || order[2] > 2) return Refused(kIccEngine1800);
  }
  return Selected(kShaper[size_t(dp)]);
}

int32_t Run(const KernelSelection& s, TransformEngine* e, const void* in, void* out) {
  return s.function ? s.function(e, in, out) : s.code;
}

} // namespace

KernelSelection SelectKernel(const TransformEngine& engine) {
  if (engine.setup.mode == kEngineModeShaper) return SelectShaper(engine);
  if (engine.setup.mode != kEngineModeClut) return Refused(kIccCannotOpen);
  switch (engine.setup.interp) {
    case kInterpNearest: return SelectNearest(engine);
    case kInterpTetrahedral: return SelectTetrahedral(engine);
    case kInterpMultilinear: return SelectMultilinear(engine);
    default: return Refused(kIccBadStage);
  }
}

int32_t DispatchTrilinearKernel(TransformEngine* e, const void* in, void* out) {
  return Run(SelectMultilinear(*e), e, in, out);
}
int32_t DispatchTetrahedralKernel(TransformEngine* e, const void* in, void* out) {
  return Run(SelectTetrahedral(*e), e, in, out);
}
int32_t DispatchNearestKernel(TransformEngine* e, const void* in, void* out) {
  return Run(SelectNearest(*e), e, in, out);
}
int32_t DispatchShaperKernel(TransformEngine* e, const void* in, void* out) {
  return Run(SelectShaper(*e), e, in, out);
}

} // namespace icc
