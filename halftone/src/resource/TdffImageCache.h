#pragma once
// Small resource files read once and shared while they are in use. Every engine instance of a
// page reads a dozen items of the same resource file through a source of its own, and each read
// would otherwise read the whole file again and copy it into a reader. An image is found by the
// file's path and identity (device, inode, size, modification and change times, from a stat
// before every read and every identity query), so a file written again is read again. The image
// is also the file's identity to the engine, which shares its parse of the file's resources by
// it (ResourceSource::Identity). The process-wide index holds its images weakly: each source
// holds the image it read last (TdffImageHold), so an image goes with the last source that reads
// it and the index keeps no memory alive.
#include <cstdint>
#include <memory>
#include <mutex>

class TdffFile;

namespace halftone {

class TdffImage;

// A resource file small enough to read whole: one read of it costs less than the seeks and
// reads of looking each item up in the file.
inline constexpr uint64_t kTdffWholeFileLimit = uint64_t{1} << 20;
// Bytes of an item: its count times its element width, which the file states.
bool TdffItemBytes(int32_t type, int32_t count, uint32_t* bytes);

class TdffImageHold {
public:
  // The shared image of the small regular file at `path`, or null where the file is not read
  // whole (missing, large, unreadable, not a resource file): the caller then reads it itself.
  std::shared_ptr<const TdffImage> Image(const char* path);

private:
  std::mutex mutex_;
  std::shared_ptr<const TdffImage> held_;
};

// Reads {tag, id, -1} from an open file as ReadTdffItem gives it: a malloc'd buffer, or null.
uint8_t* ReadTdffItemOf(const TdffFile& file, int32_t tag, int32_t id, uint32_t* size);
// The same from a shared image; its lookups are serialised, so any thread may read.
uint8_t* ReadTdffItemOf(const TdffImage& image, int32_t tag, int32_t id, uint32_t* size);
// Images read so far (the tests count them).
int64_t TdffImageReads();

} // namespace halftone
