// dotscreen64's resource access on arbitrary TDFF bytes: the bytes serve as the halftone resource
// file and as a print mode's replacement table; the loader lists ids, and both sources read and
// size every listed id and a few fixed ones. Nothing may fault, and a read buffer must hold the
// size it reports.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "resource/CResourceBase.h"
#include "resource/CResourceEdit.h"

namespace {

constexpr int32_t kTableNumber = 100000001;

const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/fuzz_halftone_resource_XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return folder;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

void Touch(halftone::ResourceSource& source, int32_t id) {
  uint32_t size = 0;
  if (uint8_t* item = source.ReadById(id, &size)) {
    volatile uint8_t sink = size > 0 ? item[size - 1] : 0;
    (void)sink;
    source.Free(item);
  }
  source.GetSize(id, &size);
  if (uint8_t* item = source.Read(0x40000021, 0, &size)) source.Free(item);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string resource = Folder() + "/halftone.tdf";
  const std::string table = Folder() + "/kxmc_rsp" + std::to_string(kTableNumber) + ".tdf";
  if (!WriteFile(resource, data, size) || !WriteFile(table, data, size)) return 0;

  halftone::CResourceBase base;
  base.Open(resource.c_str(), nullptr);
  halftone::CResourceEdit edit(kTableNumber);
  edit.Open(resource.c_str(), Folder().c_str());
  const halftone::ResourceTableLoader& loaded = edit.Table();
  for (int32_t i = 0; i < loaded.itemCount && i < 64; ++i) {
    Touch(base, static_cast<int32_t>(loaded.itemIds[i]));
    Touch(edit, static_cast<int32_t>(loaded.itemIds[i]));
  }
  for (int32_t id : {0, 1, 7, 9, -1}) {
    Touch(base, id);
    Touch(edit, id);
  }
  return 0;
}
