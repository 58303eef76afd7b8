// dotscreen64's resource access on arbitrary TDFF bytes: the bytes serve as the halftone resource
// file and as a print mode's replacement table; the loader lists ids, and both sources read the
// first listed ids, size one and read the fixed item. Nothing may fault, and a read buffer must
// hold the size it reports.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "resource/CResourceBase.h"
#include "resource/CResourceEdit.h"

namespace {

constexpr int32_t kTableNumber = 100000001;
// A real halftone resource file is a few dozen kilobytes; larger inputs only slow the search.
constexpr size_t kMaxInputBytes = 256 * 1024;
// Listed ids read per source: every id takes the same paths (and each read opens the file
// again), so a few show them all.
constexpr int32_t kListedIdsTouched = 3;

struct Files {
  std::string folder, resource, table;
  int fd = -1; // the resource file, kept open: each input overwrites it in place
};

// The folder and its two names, made once: the replacement table is a second name of the
// resource file, so one write per input serves both sources.
const Files& Paths() {
  static const Files files = [] {
    char pattern[] = "/tmp/fuzz_halftone_resource_XXXXXX";
    const char* made = mkdtemp(pattern);
    Files f;
    f.folder = made != nullptr ? made : "/tmp";
    f.resource = f.folder + "/halftone.tdf";
    f.table = f.folder + "/kxmc_rsp" + std::to_string(kTableNumber) + ".tdf";
    f.fd = open(f.resource.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    unlink(f.table.c_str());
    if (link(f.resource.c_str(), f.table.c_str()) != 0) f.table.clear();
    return f;
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      unlink((files.folder + "/kxmc_rsp" + std::to_string(kTableNumber) + ".tdf").c_str());
      unlink(files.resource.c_str());
      rmdir(files.folder.c_str());
    });
    return true;
  }();
  (void)cleanup;
  return files;
}

// Overwrites the open file in place and cuts it to the input's size. Emptying a file and writing
// it again makes some file systems flush it on close (milliseconds per input under load).
bool Overwrite(int fd, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return ftruncate(fd, static_cast<off_t>(size)) == 0;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

void ReadAndFree(halftone::ResourceSource& source, int32_t id) {
  uint32_t size = 0;
  if (uint8_t* item = source.ReadById(id, &size)) {
    volatile uint8_t sink = size > 0 ? item[size - 1] : 0;
    (void)sink;
    source.Free(item);
  }
}

// A few listed ids (an input's list names absent ids as often as present ones), one size and
// the fixed item.
void TouchSource(halftone::ResourceSource& source, const halftone::ResourceTableLoader& loaded) {
  for (int32_t i = 0; i < loaded.itemCount && i < kListedIdsTouched; ++i)
    ReadAndFree(source, static_cast<int32_t>(loaded.itemIds[i]));
  uint32_t size = 0;
  source.GetSize(loaded.itemCount > 0 ? static_cast<int32_t>(loaded.itemIds[0]) : 0, &size);
  if (uint8_t* item = source.Read(0x40000021, 0, &size)) source.Free(item);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return 0;
  const Files& files = Paths();
  if (files.fd >= 0 ? !Overwrite(files.fd, data, size) : !WriteFile(files.resource, data, size)) return 0;
  if (files.table.empty() && !WriteFile(files.folder + "/kxmc_rsp" + std::to_string(kTableNumber) + ".tdf", data, size))
    return 0;

  halftone::CResourceBase base;
  base.Open(files.resource.c_str(), nullptr);
  halftone::CResourceEdit edit(kTableNumber);
  edit.Open(files.resource.c_str(), files.folder.c_str());
  const halftone::ResourceTableLoader& loaded = edit.Table();
  TouchSource(base, loaded);
  TouchSource(edit, loaded);
  return 0;
}
