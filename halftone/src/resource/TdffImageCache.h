#pragma once
// Small resource files read once and shared while they are in use. Every engine instance of a
// page reads a dozen items of the same resource file through a source of its own, and each read
// would otherwise read the whole file again and copy it into a reader. An image is found by the
// file's content, the digest of the bytes read, never by its stat fields alone: a rewrite of the
// same size within one tick of the file system's clock keeps every stat field. The image is also
// the file's identity to the engine, which shares its parse of the file's resources by it
// (ResourceSource::Identity), so a parse is shared only by sources that read the same bytes. The
// process-wide index holds its images weakly: each source holds the image it read last
// (TdffImageHold), so an image goes with the last source that reads it and the index keeps no
// memory alive.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class TdffFile;

namespace halftone {

class TdffImage;

// A resource file small enough to read whole: one read of it costs less than the seeks and
// reads of looking each item up in the file.
inline constexpr uint64_t kTdffWholeFileLimit = uint64_t{1} << 20;
// Bytes of an item: its count times its element width, which the file states.
bool TdffItemBytes(int32_t type, int32_t count, uint32_t* bytes);

// What stat says of one version of a file: device, inode, size, modification and change times.
// Only a quick sign that a file changed: equal fields do not prove equal bytes.
struct TdffFileStat {
  int64_t values[7] = {};
  bool operator==(const TdffFileStat&) const = default;
};

class TdffImageHold {
public:
  // The file's bytes as they are now (one open, stat and read), as the shared image of that
  // content; every read through the hold answers from it until the next Take, so that a parse
  // keyed by the image reads nothing else. Null where the file is not read whole (missing,
  // large, unreadable, not a resource file): reads then go to the file itself.
  std::shared_ptr<const TdffImage> Take(const char* path);
  // The image a read answers from: the one taken last; before any Take, the one read last while
  // the file's stat fields still match, else the file read again. Null as for Take.
  std::shared_ptr<const TdffImage> Image(const char* path);

private:
  std::shared_ptr<const TdffImage> ReadNow(const char* path);

  std::mutex mutex_;
  std::shared_ptr<const TdffImage> held_;
  std::string heldPath_;
  TdffFileStat heldStat_;
  bool taken_ = false;
};

// Reads {tag, id, -1} from an open file as ReadTdffItem gives it: a malloc'd buffer, or null.
uint8_t* ReadTdffItemOf(const TdffFile& file, int32_t tag, int32_t id, uint32_t* size);
// The same from a shared image; its lookups are serialised, so any thread may read.
uint8_t* ReadTdffItemOf(const TdffImage& image, int32_t tag, int32_t id, uint32_t* size);
// Images made so far, one per content while any source holds it (the tests count them).
int64_t TdffImageReads();

} // namespace halftone
