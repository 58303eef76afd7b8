// A print-mode information file from arbitrary bytes: every query of the PMI file, with the
// record deliveries read back through their pointers, ends with a code and stays in its buffers.
#include <cstdint>
#include <cstring>
#include <vector>

#include "resfile/PmiFile.h"

namespace {

// Touches every byte a record points at, so the sanitizers see a pointer outside the buffer.
volatile uint8_t sink;
void Touch(const void* p, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) sink = static_cast<const uint8_t*>(p)[i];
}

template <class Record, class Deliver>
void ReadRecords(Deliver deliver) {
  int32_t records = 0;
  uint32_t size = 0;
  if (deliver(nullptr, &records, &size) != TDFF_ERR_INSUFFICENT_BUFFER || size == 0 || size > (1u << 24)) return;
  std::vector<uint64_t> buffer(size / 8 + 1);
  if (deliver(buffer.data(), &records, &size) != TDFF_OK) return;
  const auto* r = reinterpret_cast<const Record*>(buffer.data());
  for (int32_t i = 0; i < records; ++i) {
    Touch(r[i].valueRanges, sizeof(PmiRange) * static_cast<size_t>(r[i].valueRangeCount));
    Touch(r[i].valueList, sizeof(int32_t) * static_cast<size_t>(r[i].valueListCount));
    Touch(r[i].countRanges, sizeof(PmiRange) * static_cast<size_t>(r[i].countRangeCount));
    if constexpr (std::is_same_v<Record, ParamIDInfo>) Touch(r[i].name, std::strlen(r[i].name) + 1);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  PmiFile file;
  if (file.OpenMemory(data, static_cast<uint32_t>(size), kTdffOpenDirect) != TDFF_OK) return 0;
  char kind[16];
  int32_t kindSize = sizeof kind;
  file.GetKind(kind, &kindSize);
  int32_t value = 0, ids[16] = {}, count = 0;
  file.GetFileId(&value);
  file.GetPmInfoIdList(ids, 16, &count);
  file.GetPmValueIdList(ids, 16, &count);
  const int32_t modes = file.GetPrintModeCount();
  for (int32_t position = 0; position < modes && position < 16; ++position) {
    int32_t mode = 0;
    if (file.GetPrintModeIndex(position, &mode) != TDFF_OK) continue;
    // Each mode asks for every fourth id, so each id is still asked of every fourth mode: every
    // lookup walks the directory from its top, and the full cross of 16 x 16 mostly repeated walks.
    for (int32_t k = position % 4; k < 16; k += 4) {
      const int32_t id = ids[k];
      int32_t type = 0, n = 0;
      if (file.GetPmInfoValue(mode, id, &type, &n, nullptr, 0) == TDFF_ERR_INSUFFICENT_BUFFER && n < (1 << 20)) {
        std::vector<uint8_t> values(static_cast<size_t>(n) * static_cast<size_t>(TdffElementSize(type)));
        file.GetPmInfoValue(mode, id, &type, &n, values.data(), n);
      }
      file.LookupThreshold(mode, id, 0, &value);
    }
    int32_t colors[8];
    file.GetColorReproductionList(mode, colors, 8, &count);
    ReadRecords<PmParamInfo>([&](void* b, int32_t* r, uint32_t* s) { return file.EnumPmParamInfo(mode, b, r, s); });
  }
  ReadRecords<ParamIDInfo>([&](void* b, int32_t* r, uint32_t* s) { return file.EnumParamIDInfo(b, r, s); });
  std::vector<PmRuleGroup> rules;
  file.GetRules(&rules);
  return 0;
}
