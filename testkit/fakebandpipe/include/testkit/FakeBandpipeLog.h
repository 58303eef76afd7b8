#pragma once
// What the fake bandpipe64 saw: every call in order, and deep copies of the page and band
// records (the caller's arrays are gone once a call returns). Read in the test's own process
// through FakeBandpipeLog(), looked up in the loaded fake.
//
// The fake answers from the settings file its creator names, lines of key=value:
//   fail.<export>=<code>   that export answers code (decimal or 0x hex) on every call
//   fail2.<export>=<code>    the same for an instance made by TROV_CreateInstance2 (which
//                            itself reads fail.TROV_CreateInstance, then fail2.TROV_CreateInstance2)
//   spool_bytes=<n>        EndPage sends n bytes (byte i is i & 0xFF) to the spool function,
//   spool_block=<n>          in blocks of n (4096)
//   spool_thread=1           from a second thread, joined before EndPage returns
//   log=<path>             each call's export name is appended to that file as a line
//   value.<id>=<a,b,...>   TROV_GetValue answers these values for that public id (a null or too
//                            small buffer gets the count and TROV_ERR_BUFFER_SIZE)
//   idf2.sml0=<a,b,...>    TROV_PrvGetIDFData2 writes one pair per element of value.315
//   idf2.sml255=<a,b,...>    (0 past a list's end), and idf2.lut0 / idf2.lut255
//   copy_band_bytes=1      each band bitmap's rows are copied into BandCopy::bytes
// TROV_PrvGetIDFData1 converts like the pipeline: S bytes per pixel of the page's last colour
// image, D bytes out, D the ink count of that image's last conversion; output byte k of a pixel
// is input byte k mod S.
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
  std::vector<std::vector<uint8_t>> bytes; // with copy_band_bytes: each bitmap's rows of the band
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
