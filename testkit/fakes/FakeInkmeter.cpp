// A stand-in for libinkmeter: every export logs itself and answers as configured (SV_OK unless
// told otherwise). An instance is a small object; SvGetValue reports no elements.
//
// Setting "valueCount": the count SvGetValue reports (0 unless set); a buffer gets
// min(capacity, count) values 10, 20, 30, ...
//
// Logged arguments: SvCreateInstance (the resource path as text), SvSetValue (id, num),
// SvGetValue (id, capacity), SvAddDotCount (num, the sum of its num x 3 counts).
#include <new>

#include "FakeState.h"
#include "inkmeter/SvInterface.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct FakeSvInstance {
  int32_t unused = 0;
};

uint32_t Answer(const char* name, SvHandle h, std::initializer_list<int64_t> args = {}) {
  return fake::Record(name, h, args, h ? SV_OK : SV_ERR_ARGUMENT);
}

} // namespace

FAKE_EXPORT SvResult SvCreateInstance(SvHandle* out, const char* resourcePath) {
  if (out == nullptr || resourcePath == nullptr)
    return fake::Record("SvCreateInstance", nullptr, {}, SV_ERR_ARGUMENT, resourcePath);
  auto* instance = new (std::nothrow) FakeSvInstance;
  const uint32_t r = fake::Record("SvCreateInstance", instance, {}, instance ? SV_OK : SV_ERR_OTHER, resourcePath);
  if (r != SV_OK) {
    delete instance;
    return r;
  }
  *out = instance;
  return r;
}

FAKE_EXPORT SvResult SvDeleteInstance(SvHandle h) {
  const uint32_t r = fake::Record("SvDeleteInstance", h, {}, SV_OK);
  if (r == SV_OK) delete static_cast<FakeSvInstance*>(h);
  return r;
}

FAKE_EXPORT SvResult SvStartJob(SvHandle h) { return Answer("SvStartJob", h); }
FAKE_EXPORT SvResult SvEndJob(SvHandle h) { return Answer("SvEndJob", h); }
FAKE_EXPORT SvResult SvStartPage(SvHandle h) { return Answer("SvStartPage", h); }
FAKE_EXPORT SvResult SvEndPage(SvHandle h) { return Answer("SvEndPage", h); }
FAKE_EXPORT SvResult SvStartRepeatMode(SvHandle h) { return Answer("SvStartRepeatMode", h); }
FAKE_EXPORT SvResult SvEndRepeatMode(SvHandle h) { return Answer("SvEndRepeatMode", h); }

FAKE_EXPORT SvResult SvSetValue(SvHandle h, SvParamId id, const void*, int32_t num) {
  return Answer("SvSetValue", h, {static_cast<int64_t>(id), num});
}

FAKE_EXPORT SvResult SvGetValue(SvHandle h, SvParamId id, void* buffer, int32_t* num) {
  const uint32_t r = Answer("SvGetValue", h, {static_cast<int64_t>(id), num ? *num : -1});
  if (r != SV_OK || num == nullptr) return r;
  const auto count = static_cast<int32_t>(fake::Setting("valueCount", 0));
  auto* values = static_cast<int32_t*>(buffer);
  for (int32_t i = 0; values != nullptr && i < count && i < *num; ++i) values[i] = 10 * (i + 1);
  *num = count;
  return r;
}

FAKE_EXPORT SvResult SvAddDotCount(SvHandle h, int32_t num, DotCountArray counts) {
  uint64_t sum = 0;
  for (int32_t i = 0; counts != nullptr && i < num * kSvCountsPerChannel; ++i) sum += counts[i];
  return Answer("SvAddDotCount", h, {num, static_cast<int64_t>(sum)});
}
