#pragma once
// The creation behind both creator exports, with the controller factories and diagnostic folders
// given: the exports pass the library's own, tests a recording controller and private folders.
#include <cstdint>

#include "DiagnosticLog.h"
#include "JobControllerInterface.h"
#include "TrovApi.h"

namespace pipeline {

// traceTitle: the creator's trace entry; spoolType -1 for TROV_CreateInstance.
uint32_t TrovCreate(TROV_HANDLE* handle, const char* iniPath, int32_t spoolType, bool typed,
                    TROV_ANY_SPOOL_FUNC spoolFunction, void* userData, InstanceHooks hooks, DiagFolders folders);

} // namespace pipeline
