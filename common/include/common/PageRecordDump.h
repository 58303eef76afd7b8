#pragma once
// Text dumps of the page records a caller passed, appended line by line to a trace file. Each
// line is one open-append-close of the file (WriteTraceOnce), indented by depth tabs. The records
// are the caller's and not yet checked, so every count is taken as the caller states it and a
// missing array is written as such instead of being read.
#include <cstdint>

#include "TrovPageRecords.h"

void DumpBaseInfo(const char* path, const BASE_INFO* baseInfo, int depth = 0);
void DumpImageInfo(const char* path, int32_t imageInfoNum, const IMAGE_INFO* imageInfo, int depth = 0);
void DumpConvInfo(const char* path, int32_t convInfoNum, const TROV_CONVERT_INFO* convInfo, int depth = 0);
