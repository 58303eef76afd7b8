#include "icc/IccStream.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "icc/IccByteOrder.h"
#include "platform/FileSystem.h"

namespace icc {
namespace {

int32_t FileClose(IccStream* stream) {
  std::fclose(static_cast<std::FILE*>(stream->handle));
  IccFree(stream);
  return 0;
}

int64_t FileRead(IccStream* stream, void* buffer, int64_t n) {
  if (n <= 0) return 0;
  return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(n), static_cast<std::FILE*>(stream->handle)));
}

int32_t FileSeek(IccStream* stream, int64_t offset, int32_t origin) {
  int whence;
  switch (origin) {
  case kIccSeekStart: whence = SEEK_SET; break;
  case kIccSeekEnd: whence = SEEK_END; break;
  case kIccSeekCurrent: whence = SEEK_CUR; break;
  default: return -1;
  }
  if (offset < std::numeric_limits<long>::min() || offset > std::numeric_limits<long>::max()) return -1;
  return std::fseek(static_cast<std::FILE*>(stream->handle), static_cast<long>(offset), whence) == 0 ? 0 : -1;
}

IccMemoryStreamState* State(IccStream* stream) { return static_cast<IccMemoryStreamState*>(stream->handle); }

int32_t MemoryClose(IccStream* stream) {
  IccFree(stream->handle);
  IccFree(stream);
  return 0;
}

int64_t MemoryRead(IccStream* stream, void* buffer, int64_t n) {
  IccMemoryStreamState* s = State(stream);
  if (n <= 0 || s->position >= s->size) return 0;
  const int64_t count = n < s->size - s->position ? n : s->size - s->position;
  std::memcpy(buffer, s->data + s->position, static_cast<size_t>(count));
  s->position += count;
  return count;
}

// No upper bound: a position past the end makes later reads return 0.
int32_t MemorySeek(IccStream* stream, int64_t offset, int32_t origin) {
  IccMemoryStreamState* s = State(stream);
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t base;
  switch (origin) {
  case kIccSeekStart: base = 0; break;
  case kIccSeekEnd: base = s->size; break;
  case kIccSeekCurrent: base = s->position; break;
  default: return -1;
  }
  if (offset < -base || (offset > 0 && base > kMax - offset)) return -1;
  s->position = base + offset;
  return 0;
}

} // namespace

IccStream* IccOpenMemoryStream(const void* data, int64_t size) {
  if (data == nullptr || size < 0) return nullptr;
  auto* state = static_cast<IccMemoryStreamState*>(IccAlloc(1, sizeof(IccMemoryStreamState)));
  auto* stream = static_cast<IccStream*>(IccAlloc(1, sizeof(IccStream)));
  if (state == nullptr || stream == nullptr) {
    IccFree(state);
    IccFree(stream);
    return nullptr;
  }
  *state = {static_cast<const uint8_t*>(data), size, 0, 0};
  *stream = {state, MemoryClose, MemoryRead, MemorySeek};
  return stream;
}

IccStream* IccOpenStream(const IccProfileSource& source) {
  if (source.kind == kIccSourceMemory || source.kind == kIccSourceMemoryAlt)
    return IccOpenMemoryStream(source.pointer, source.size);
  if (source.kind != kIccSourceFile || source.pointer == nullptr) return nullptr;
  // A profile path that names a FIFO or a device is refused, not waited on or read for ever.
  std::FILE* file = platform::OpenRegularStream(static_cast<const char*>(source.pointer), "rb");
  if (file == nullptr) return nullptr;
  auto* stream = static_cast<IccStream*>(IccAlloc(1, sizeof(IccStream)));
  if (stream == nullptr) {
    std::fclose(file);
    return nullptr;
  }
  *stream = {file, FileClose, FileRead, FileSeek};
  return stream;
}

int32_t IccCloseStream(IccStream* stream) { return stream == nullptr ? 0 : stream->close(stream); }

int32_t IccStreamReadAt(IccStream* stream, void* buffer, int64_t offset, int64_t n) {
  if (stream == nullptr || (buffer == nullptr && n > 0) || offset < 0) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    const int64_t got = stream->seek(stream, offset, kIccSeekStart) == 0 ? stream->read(stream, out, n) : -1;
    if (got < 1) return -1;
    out += got;
    offset += got;
    n -= got;
  }
  return 0;
}

int32_t IccStreamReadU16(IccStream* stream, uint16_t* out, int64_t offset) {
  if (out == nullptr) return -1;
  uint8_t b[2];
  if (IccStreamReadAt(stream, b, offset, 2) != 0) return -1;
  *out = IccLoadBig16(b);
  return 0;
}

int32_t IccStreamReadU32(IccStream* stream, uint32_t* out, int64_t offset) {
  if (out == nullptr) return -1;
  uint8_t b[4];
  if (IccStreamReadAt(stream, b, offset, 4) != 0) return -1;
  *out = IccLoadBig32(b);
  return 0;
}

int32_t IccStreamReadFixed(IccStream* stream, uint16_t* integer, uint16_t* fraction, int64_t offset) {
  const int32_t r = IccStreamReadU16(stream, integer, offset);
  if (r != 0) return r;
  return IccStreamReadU16(stream, fraction, offset + 2);
}

} // namespace icc
