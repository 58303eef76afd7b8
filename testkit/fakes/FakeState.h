#pragma once
// The state every fake module keeps: its call log, the results it was told to answer and its
// settings, all behind the one module lock (the fakes are called from many threads at once).
#include <cstdint>
#include <initializer_list>
#include <mutex>

#include "DiagLog.h"
#include "testkit/FakeControl.h"

namespace fake {

// Logs the call and answers the result configured for this call of the export, else fallback.
uint32_t Record(const char* name, const void* handle, std::initializer_list<int64_t> args, uint32_t fallback,
                const char* text = nullptr);
int64_t Setting(const char* key, int64_t fallback);
// The lock that guards the log and the error-log writes of the module.
std::mutex& ModuleLock();
// Writes "<prefix><export> answered 0x%08X\n" to the log's error log when the result is a failure.
void ReportFailure(DiagLog* log, const char* prefix, const char* name, uint32_t result);

} // namespace fake
