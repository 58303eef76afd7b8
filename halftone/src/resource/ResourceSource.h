#pragma once
// Where the halftone engine's resources come from: items {tag, id, -1} of a TDFF file, read by
// resource id. Every query opens the file anew and closes it again, so no file stays open between
// calls (small files are read from a shared image of them: the one the last identity query read,
// else one checked against the file's stat fields at each read). Buffers returned by a read are
// malloc'd, belong to the caller and go back through Free.
#include <cstdint>
#include <memory>

#include "TrovErrors.h"

namespace halftone {

inline constexpr int32_t kResourceItemTag = 0x40000015;
inline constexpr int32_t kControllerItemTag = 0x40000021;
inline constexpr int32_t kReplacementModeAbove = 100000000; // modes above it have a replacement table
inline constexpr int32_t kResourcePathCapacity = 260;

class ResourceSource {
public:
  virtual ~ResourceSource() = default;
  // null path (or folder, for the replacement source) 0x0A000000.
  virtual TrovResult Open(const char* path, const char* folder) = 0;
  // The item's bytes (element count x element width), or null; *size is set only on success.
  virtual uint8_t* Read(int32_t tag, int32_t id, uint32_t* size) = 0;
  uint8_t* ReadById(int32_t id, uint32_t* size) { return Read(kResourceItemTag, id, size); }
  void Free(const void* buffer);
  // Byte size of {0x40000015, id}: 0x0A000000 null out, 0x0C000000 unopenable file or bad item,
  // 0x7F000000 anything else.
  virtual TrovResult GetSize(int32_t id, uint32_t* size) = 0;
  // An object standing for every byte Read answers from now until the next identity query (the
  // engine's resource identity), or null where the source cannot say. Reads the files again and
  // names their content, so a file written again with other bytes gets another identity.
  virtual std::shared_ptr<const void> Identity() { return nullptr; }
};

class TdffImageHold;

// Reads {tag, id, -1} from the file at path: null on any failure. With a hold, a small file is
// read from the image every source of it shares (TdffImageCache.h).
uint8_t* ReadTdffItem(const char* path, int32_t tag, int32_t id, uint32_t* size, TdffImageHold* hold = nullptr);
TrovResult GetTdffItemSize(const char* path, int32_t id, uint32_t* size);

} // namespace halftone
