// A stand-in for passweave64: every export logs itself and answers as configured. Without a
// configured result, MWIF_Initialize sets linesPerCall to 16 unless value 314 of the caller's
// store is 1 (one instance for the page), and every MWIF_DoMicroWeave hands one tagged block to
// the byte-output callback (see FakeControl.h); a refused block fails the call.
//
// With the setting "copyLines" the block carries the band's lines themselves (FakeControl.h);
// the setting "linesPerCall" replaces the 16 lines per call of the per-instance mode.
//
// Logged arguments: MWIF_Initialize (instanceNo, inkNum, value 314 or -1, linesPerCall),
// MWIF_DoMicroWeave (startLine, htLineNum, size, bPageEnd), MWIF_MoveDown (lines, position).
#include <climits>
#include <cstring>
#include <new>
#include <vector>
#include <type_traits>

#include "FakeState.h"
#include "MwifInterface.h"
#include "TrovErrors.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kPrefix = "MW: fake ";
constexpr int32_t kInstanceModeId = 314;

struct FakeWeaveJob {
  DiagLog* log = nullptr;
  uint8_t instanceNo = 0;
  RasterOutFunc rasterOut = nullptr;
  void* rasterOutParam = nullptr;
};

FakeWeaveJob* Job(void* handle) { return static_cast<FakeWeaveJob*>(handle); }

int64_t InstanceMode(const MWIF_INIT_PARAM& init) {
  if (init.m_getValueFunc == nullptr) return -1;
  void* data = nullptr;
  int32_t size = 0;
  int32_t type = 0;
  const int32_t count = init.m_getValueFunc(init.m_getValueParam, kInstanceModeId, &data, &size, &type);
  if (count < 1 || data == nullptr || size != 4) return -1;
  int32_t value = 0;
  std::memcpy(&value, data, sizeof value);
  return value;
}

void PutU32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

FAKE_EXPORT uint32_t MWIF_Initialize(void** handle, MWIF_INIT_PARAM* init) {
  if (handle == nullptr || init == nullptr) return fake::Record("MWIF_Initialize", nullptr, {}, TROV_ERR_PARAM);
  FakeWeaveJob* job = Job(*handle);
  if (job == nullptr) job = new (std::nothrow) FakeWeaveJob;
  if (job == nullptr) return TROV_ERR_MEMORY;
  job->log = init->log;
  job->instanceNo = init->instanceNo;
  job->rasterOut = init->rasterOut;
  job->rasterOutParam = init->rasterOutParam;
  const int64_t mode = InstanceMode(*init);
  if (mode != 1) init->linesPerCall = static_cast<int32_t>(fake::Setting("linesPerCall", kMwifLinesPerCallPerHead));
  *handle = job;
  const uint32_t r = fake::Record("MWIF_Initialize", job, {init->instanceNo, init->inkNum, mode, init->linesPerCall}, 0);
  fake::ReportFailure(job->log, kPrefix, "MWIF_Initialize", r);
  return r;
}

namespace {

// The band's lines as the block of FakeControl.h; empty when the record cannot describe them.
std::vector<uint8_t> LinesBlock(const FakeWeaveJob& job, const MWIF_DO_PARAM& p) {
  const bool pageEnd = p.data == nullptr;
  const int32_t lines = pageEnd ? 0 : p.htLineNum;
  const int32_t inks = pageEnd ? 0 : p.inkNum;
  if (lines < 0 || (!pageEnd && (inks < 1 || p.size < 0 || p.inkOffset < 0))) return {};
  const int32_t lineBytes = pageEnd ? 0 : p.size / inks;
  std::vector<uint8_t> block(testkit::kFakeWeaveLinesHeaderSize);
  std::memcpy(block.data(), testkit::kFakeWeaveLinesTag, 4);
  block[4] = job.instanceNo;
  PutU32(block.data() + 5, static_cast<uint32_t>(p.startLine));
  PutU32(block.data() + 9, static_cast<uint32_t>(lines));
  PutU32(block.data() + 13, static_cast<uint32_t>(inks));
  PutU32(block.data() + 17, static_cast<uint32_t>(lineBytes));
  for (int32_t k = 0; k < inks && lines > 0; ++k)
    for (int32_t y = 0; y < lines; ++y) {
      const uint8_t* line = p.data + static_cast<int64_t>(k) * p.inkOffset + static_cast<int64_t>(y) * lineBytes;
      block.insert(block.end(), line, line + lineBytes);
    }
  return block;
}

} // namespace

FAKE_EXPORT uint32_t MWIF_DoMicroWeave(void* handle, MWIF_DO_PARAM* p) {
  FakeWeaveJob* job = Job(handle);
  const bool valid = job != nullptr && p != nullptr && (p->data != nullptr || p->bPageEnd == 1);
  uint32_t r = fake::Record("MWIF_DoMicroWeave", job,
                            {p ? p->startLine : -1, p ? p->htLineNum : -1, p ? p->size : -1, p ? p->bPageEnd : -1},
                            valid ? 0 : TROV_ERR_PARAM);
  if (r == 0 && fake::Setting("copyLines", 0) != 0) {
    const std::vector<uint8_t> block = LinesBlock(*job, *p);
    if (block.empty() || block.size() > INT32_MAX || job->rasterOut == nullptr ||
        job->rasterOut(job->rasterOutParam, block.data(), static_cast<int32_t>(block.size())) == 0)
      r = TROV_ERR_SPOOL;
  } else if (r == 0) {
    uint8_t block[testkit::kFakeWeaveBlockSize];
    std::memcpy(block, testkit::kFakeWeaveTag, 4);
    block[4] = job->instanceNo;
    const bool pageEnd = p->data == nullptr;
    PutU32(block + 5, static_cast<uint32_t>(p->startLine));
    PutU32(block + 9, static_cast<uint32_t>(pageEnd ? 0 : p->htLineNum));
    const int64_t bytes = pageEnd ? 0 : static_cast<int64_t>(p->htLineNum) * p->size;
    PutU32(block + 13, bytes > 0 ? testkit::FakeDigest(p->data, static_cast<size_t>(bytes)) : 0);
    if (job->rasterOut == nullptr || job->rasterOut(job->rasterOutParam, block, sizeof block) == 0) r = TROV_ERR_SPOOL;
  }
  fake::ReportFailure(job ? job->log : nullptr, kPrefix, "MWIF_DoMicroWeave", r);
  return r;
}

FAKE_EXPORT uint32_t MWIF_MoveDown(void* handle, int32_t lines, int32_t position) {
  const uint32_t r = fake::Record("MWIF_MoveDown", handle, {lines, position}, handle ? 0 : TROV_ERR_PARAM);
  fake::ReportFailure(handle ? Job(handle)->log : nullptr, kPrefix, "MWIF_MoveDown", r);
  return r;
}

FAKE_EXPORT uint32_t MWIF_Terminate(void* handle) {
  const uint32_t r = fake::Record("MWIF_Terminate", handle, {}, 0);
  delete Job(handle);
  return r;
}

FAKE_EXPORT uint32_t MWIF_Flush(void* handle) {
  const uint32_t r = fake::Record("MWIF_Flush", handle, {}, handle ? 0 : TROV_ERR_PARAM);
  fake::ReportFailure(handle ? Job(handle)->log : nullptr, kPrefix, "MWIF_Flush", r);
  return r;
}

#define FAKE_SAME_FORM(name) static_assert(std::is_same_v<decltype(name), name##Fn>);
FAKE_SAME_FORM(MWIF_Initialize)
FAKE_SAME_FORM(MWIF_DoMicroWeave)
FAKE_SAME_FORM(MWIF_MoveDown)
FAKE_SAME_FORM(MWIF_Terminate)
FAKE_SAME_FORM(MWIF_Flush)
#undef FAKE_SAME_FORM
