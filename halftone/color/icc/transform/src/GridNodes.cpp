// Node positions of sampled grids (uniform or placed along a link's mean tone curve) and the
// gray-axis correction of RGB-to-RGB tables.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "icc/transform/PipelineSampling.h"

namespace icc {

namespace {

constexpr int32_t kMarker = 256;

// One block: entry counts, table pointers, tables of 4-byte entries.
int32_t AllocateInputTables(const GridRequest& request, int32_t channels, InputTableSet* out) {
  if (request.valueKind < 0 || request.valueKind > 2) return kIccBadStage;
  uint64_t entries = 0;
  for (int32_t i = 0; i < channels; ++i) {
    if (request.gridSizes[i] < 2 || request.gridSizes[i] > kMaxTabledGrid) return kIccBadStage;
    entries += uint64_t(request.gridSizes[i]);
  }
  const uint64_t head = uint64_t(channels) * (sizeof(int32_t) + sizeof(int32_t*));
  const uint64_t padded = (head + 7) & ~uint64_t(7);
  void* block = IccAllocBlock(padded + entries * 4);
  if (!block) return kIccEngine1800;
  std::memset(block, 0, padded + entries * 4);
  *out = {};
  out->block = block;
  out->tables = static_cast<int32_t**>(block);
  out->entryCounts = reinterpret_cast<int32_t*>(static_cast<uint8_t*>(block) + uint64_t(channels) * sizeof(int32_t*));
  int32_t* tables = reinterpret_cast<int32_t*>(static_cast<uint8_t*>(block) + padded);
  for (int32_t i = 0; i < channels; ++i) {
    out->entryCounts[i] = request.gridSizes[i];
    out->tables[i] = tables;
    tables += request.gridSizes[i];
  }
  out->valueKind = request.valueKind;
  out->bits = request.bits;
  out->channels = channels;
  out->interpretation = 2;
  return kIccOk;
}

// 8-bit positions kept as value << 8, the last as 0xFFFF.
void StoreInputTable(const int32_t* positions, int32_t count, int32_t* table) {
  for (int32_t k = 0; k < count; ++k) table[k] = positions[k] << 8;
  table[count - 1] = 0xFFFF;
}

bool StrictlyRising(const int32_t* p, int32_t count) {
  for (int32_t k = 1; k < count; ++k) {
    if (p[k] <= p[k - 1] || p[k] > 255) return false;
  }
  return p[0] == 0;
}

// Triple balancing of NeutralizeGrayAxis: corners[3] of the triple, own-axis test per channel.
void BalanceTriple(int32_t v[8][3], const int corners[3], bool (*ownAxis)(int corner, int channel)) {
  int32_t sums[3] = {};
  for (int c = 0; c < 3; ++c) {
    for (int t = 0; t < 3; ++t) sums[c] += v[corners[t]][c];
  }
  const int32_t target = int32_t(std::trunc((sums[0] + sums[1] + sums[2]) / 3.0 + 0.5));
  for (int c = 0; c < 3; ++c) {
    const int32_t e = sums[c] - target;
    for (int t = 0; t < 3; ++t) v[corners[t]][c] -= e / 3;
    const int32_t rest = e % 3;
    if (rest != 0) {
      int best = 0;
      int32_t bestGap = 0;
      for (int t = 0; t < 3; ++t) {
        const int corner = corners[t];
        const int32_t gap = ownAxis(corner, c) ? v[7][c] - v[corner][c] : v[0][c] - v[corner][c];
        if (t == 0 || (rest < 0 ? gap > bestGap : gap < bestGap)) best = t, bestGap = gap;
      }
      v[corners[best]][c] -= rest;
    }
    for (int t = 0; t < 3; ++t) {
      int32_t& x = v[corners[t]][c];
      if (x < 0) {
        for (int o = 0; o < 3; ++o) {
          int32_t& y = v[corners[o]][c];
          if (o != t && y > -x) {
            y += x;
            x = 0;
            break;
          }
        }
      } else if (x > 255) {
        for (int o = 0; o < 3; ++o) {
          int32_t& y = v[corners[o]][c];
          if (o != t && y + (x - 255) <= 255) {
            y += x - 255;
            x = 255;
            break;
          }
        }
      }
    }
  }
}

bool OnAxisFirst(int corner, int channel) { return corner == (1 << channel); }
bool OnAxisSecond(int corner, int channel) { return (corner & (1 << channel)) != 0; }

} // namespace

void UniformGridNodes(int32_t count, int32_t* positions) {
  if (count < 2) return;
  for (int32_t k = 0; k < count; ++k) positions[k] = int32_t(std::trunc(256.0 / (count - 1) * k + 0.5));
  positions[count - 1] = 255;
}

void SortNodePositions(int32_t marker, int32_t count, int32_t* p) {
  for (int32_t i = 0; i < count; ++i) {
    int32_t least = i;
    for (int32_t j = i + 1; j < count; ++j) {
      if (p[j] < p[least]) least = j;
    }
    std::swap(p[i], p[least]);
    // A value equal to the one before is a duplicate: it goes to the end as a marker.
    if (i > 0 && p[i] != marker && p[i] == p[i - 1]) {
      p[i] = marker;
      --i;
    }
  }
}

int32_t PlaceGridNodes(int32_t count, const int32_t* curve, int32_t* positions) {
  if (count < 2) return kIccOk;
  if (count == 2) {
    positions[0] = 0, positions[1] = 255;
    return kIccOk;
  }
  int32_t inverse[256];
  for (int32_t i = 0; i < 256; ++i) {
    const int64_t target = int64_t(i) * 256;
    int64_t position = 0; // 16.16
    for (int32_t j = 0; j < 256; ++j) {
      if (j == 0) {
        if (curve[0] == target) break;
        continue;
      }
      if (curve[j - 1] <= target && target <= curve[j]) {
        const int64_t span = int64_t(curve[j]) - curve[j - 1];
        position = (int64_t(j - 1) << 16) + (span ? (target - curve[j - 1]) * 65536 / span : 0);
        break;
      }
    }
    inverse[i] = int32_t(position / 256);
  }
  for (int32_t k = 0; k < count; ++k) {
    const int32_t x = std::min(255, int32_t(std::trunc(256.0 / (count - 1) * k + 0.5)));
    positions[k] = std::clamp((inverse[x] + 128) >> 8, 0, 255);
  }
  positions[0] = 0;
  positions[count - 1] = 255;
  const int32_t s = 256 / (count - 1);
  int32_t removed = 0;
  for (int32_t k = 1; k <= count - 2; ++k) {
    const int32_t before = positions[k - 1], after = positions[k + 1];
    if (before <= 255 && after <= 255 && (positions[k] - before) * 4 < s && (after - positions[k]) * 4 < s) {
      positions[k] = kMarker;
      ++removed;
    }
  }
  SortNodePositions(kMarker, count, positions);
  int32_t live = 0;
  while (live < count && positions[live] != kMarker) ++live;
  for (int32_t r = 0; r < removed && live < count; ++r) {
    int32_t at = 1, widest = -1;
    for (int32_t i = 1; i < live; ++i) {
      if (positions[i] - positions[i - 1] > widest) widest = positions[i] - positions[i - 1], at = i;
    }
    const int32_t mid = (positions[at - 1] + positions[at] + 1) >> 1;
    std::memmove(positions + at + 1, positions + at, size_t(live - at) * 4);
    positions[at] = mid;
    ++live;
  }
  if (!StrictlyRising(positions, count)) UniformGridNodes(count, positions);
  return kIccOk;
}

int32_t SampleGrayRamp(IccStageList& pipeline, StageWork* work, int32_t levels, int32_t outputs, int32_t** out) {
  const int32_t n = ChannelCountOfSpace(pipeline.records[0].inputSpace);
  WalkOptions options;
  options.grayAdaptations = false;
  for (int32_t i = 0; i < levels; ++i) {
    for (int32_t c = 0; c < n; ++c) work[0].input[c] = int32_t(int64_t(i) * (int64_t(1) << 28) / 255);
    RunStageWalk(pipeline, work, options);
    for (int32_t k = 0; k < outputs; ++k) {
      out[k][i] = std::min<int32_t>(65535, int32_t((int64_t(work[pipeline.count - 1].output[k]) + 2048) >> 12));
    }
  }
  return kIccOk;
}

int32_t BuildUniformInputTables(const GridRequest& request, IccStageList& pipeline, InputTableSet* out) {
  if (!out || pipeline.count < 1) return kIccBadStage;
  const int32_t n = ChannelCountOfSpace(pipeline.records[0].inputSpace);
  if (int32_t r = AllocateInputTables(request, n, out); r) return r;
  int32_t positions[kMaxTabledGrid];
  for (int32_t i = 0; i < n; ++i) {
    UniformGridNodes(out->entryCounts[i], positions);
    StoreInputTable(positions, out->entryCounts[i], out->tables[i]);
  }
  return kIccOk;
}

int32_t BuildAdaptiveInputTables(const GridRequest& request, IccStageList& pipeline, InputTableSet* out) {
  if (!out || pipeline.count < 1) return kIccBadStage;
  if (pipeline.records[0].inputSpace != kIccSpaceRgb || pipeline.records[pipeline.count - 1].outputSpace != kIccSpaceRgb) {
    return kIccBadStage;
  }
  constexpr int32_t m = 3;
  auto* work = static_cast<StageWork*>(IccAlloc(uint64_t(pipeline.count), sizeof(StageWork)));
  if (!work) return kIccEngine1800;
  int32_t result = PrepareStageWork(pipeline, work);
  int32_t ramps[m][256];
  if (!result) {
    int32_t* rows[m] = {ramps[0], ramps[1], ramps[2]};
    result = SampleGrayRamp(pipeline, work, 256, m, rows);
  }
  FreeStageWork(pipeline, work);
  IccFree(work);
  if (result) return result;
  bool falling = false;
  int32_t mean[256];
  for (int32_t i = 0; i < 256; ++i) {
    mean[i] = (ramps[0][i] + ramps[1][i] + ramps[2][i]) / m;
    for (int32_t k = 0; k < m; ++k) {
      if (i > 0 && ramps[k][i] < ramps[k][i - 1]) falling = true;
    }
  }
  if (int32_t r = AllocateInputTables(request, m, out); r) return r;
  int32_t positions[kMaxTabledGrid];
  for (int32_t i = 0; i < m; ++i) {
    if (falling) {
      UniformGridNodes(out->entryCounts[i], positions);
    } else {
      PlaceGridNodes(out->entryCounts[i], mean, positions);
    }
    StoreInputTable(positions, out->entryCounts[i], out->tables[i]);
  }
  return kIccOk;
}

void FreeInputTables(InputTableSet* set) {
  if (!set || !set->block) return;
  IccFreeBlock(set->block);
  *set = {};
}

int32_t NeutralizeGrayAxis(SampledClut& clut) {
  if (clut.inputs != 3 || clut.outputs != 3 || !clut.values) return kIccOk;
  const int64_t g = clut.gridSizes[0];
  int32_t* values = clut.values;
  auto nodeAt = [&](int64_t a, int64_t b, int64_t c) { return values + ((a * g + b) * g + c) * 3; };
  for (int64_t i = 0; i < g; ++i) {
    const int32_t* v = nodeAt(i, i, i);
    if ((v[0] >> 8) != (v[1] >> 8) || (v[1] >> 8) != (v[2] >> 8)) return kIccOk;
  }
  static constexpr int kFirst[3] = {1, 2, 4}, kSecond[3] = {3, 5, 6};
  for (int64_t j = 0; j + 1 < g; ++j) {
    int32_t v[8][3];
    int32_t* at[8];
    for (int k = 0; k < 8; ++k) {
      at[k] = nodeAt(j + (k & 1), j + ((k >> 1) & 1), j + ((k >> 2) & 1));
      for (int c = 0; c < 3; ++c) v[k][c] = at[k][c] >> 8;
    }
    BalanceTriple(v, kFirst, OnAxisFirst);
    BalanceTriple(v, kSecond, OnAxisSecond);
    for (int k = 0; k < 8; ++k) {
      for (int c = 0; c < 3; ++c) at[k][c] = v[k][c] == 255 ? 0xFFFF : v[k][c] << 8;
    }
  }
  return kIccOk;
}

} // namespace icc
