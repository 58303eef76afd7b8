#pragma once
// What the fake bandpipe64 saw: every call in order, and deep copies of the page and band
// records (the caller's arrays are gone once a call returns). Read in the test's own process
// through FakeBandpipeLog(), looked up in the loaded fake.
//
// The fake answers from the settings file its creator names, lines of key=value:
//   fail.<export>=<code>   that export answers code (decimal or 0x hex) on every call
//   spool_bytes=<n>        EndPage sends n bytes (byte i is i & 0xFF) to the spool function,
//   spool_block=<n>          in blocks of n (4096)
//   spool_thread=1           from a second thread, joined before EndPage returns
//   log=<path>             each call's export name is appended to that file as a line
#include <cstdint>
#include <string>
#include <vector>

#include "TrovBandRecords.h"
#include "TrovPageRecords.h"

namespace fakebp {

struct Call {
  std::string name;
  std::vector<int64_t> args; // SetValue / PrvSetValue: id, then the values
  const void* handle = nullptr;
};

struct OutGroupCopy {
  std::vector<int32_t> inkCodes;
  std::vector<int32_t> conversionIndices;
};

struct ImageCopy {
  IMAGE_INFO info{};
  std::vector<int32_t> channelCodes;
};

struct CustomParamCopy {
  int32_t id = 0;
  std::vector<int32_t> values;
};

struct ConversionCopy {
  TROV_CONVERT_INFO info{};
  std::vector<int32_t> inkCodes;
  std::vector<CustomParamCopy> params;
};

struct PageCopy {
  BASE_INFO base{};
  std::vector<OutGroupCopy> groups;
  std::vector<ImageCopy> images;
  std::vector<ConversionCopy> conversions;
};

struct BandCopy {
  std::vector<AreaInfo> areas;
  std::vector<BandBmpInfo> bitmaps; // p_bits as the caller passed them
};

struct Log {
  std::vector<Call> calls;
  std::vector<PageCopy> pages;
  std::vector<BandCopy> bands;
  uint64_t spooledBytes = 0;   // bytes the spool function accepted
  int32_t refusedBlocks = 0;   // blocks it refused
};

} // namespace fakebp

extern "C" {
typedef const fakebp::Log* (*FakeBandpipeLogFn)();
typedef void (*FakeBandpipeResetFn)();
}
