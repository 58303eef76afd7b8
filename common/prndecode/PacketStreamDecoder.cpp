#include "prndecode/PacketStreamDecoder.h"

#include <cstring>

namespace prndecode {

namespace {

// A 64-inch line at 2880 dpi is about 184000 pixels.
constexpr int32_t kWidestChunk = 1 << 18;

uint32_t Be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }

bool Fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return false;
}

// Walks the stream packet by packet.
class StreamReader {
public:
  StreamReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return pos_ == size_; }
  bool AtPacket(char letter) const {
    return size_ - pos_ >= 2 && data_[pos_] == 0x1B && data_[pos_ + 1] == static_cast<uint8_t>(letter);
  }
  // One packet: ESC, its letter, the u16 body length after the tag, the 4-character tag.
  bool Packet(char letter, const char* tag, uint32_t bodyLength, const uint8_t** body, std::string* error) {
    if (size_ - pos_ < 8) return Fail(error, std::string("stream ends before a packet ") + tag);
    const uint8_t* p = data_ + pos_;
    if (p[0] != 0x1B || p[1] != static_cast<uint8_t>(letter))
      return Fail(error, std::string("expected packet ") + letter + " at byte " + std::to_string(pos_));
    if (Be16(p + 2) != bodyLength || std::memcmp(p + 4, tag, 4) != 0)
      return Fail(error, std::string("bad length or tag in packet ") + tag);
    if (size_ - pos_ - 8 < bodyLength) return Fail(error, std::string("stream ends inside packet ") + tag);
    *body = p + 8;
    pos_ += 8 + bodyLength;
    return true;
  }
  bool Bytes(size_t n, const uint8_t** at, std::string* error) {
    if (size_ - pos_ < n) return Fail(error, "stream ends inside piece data");
    *at = data_ + pos_;
    pos_ += n;
    return true;
  }
  size_t Position() const { return pos_; }

private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Reads "XY" tagged fields of a packet body.
class FieldReader {
public:
  explicit FieldReader(const uint8_t* body) : p_(body) {}
  bool Field(const char* tag, int width, int32_t* value) {
    if (p_[0] != static_cast<uint8_t>(tag[0]) || p_[1] != ':') return false;
    p_ += 2;
    *value = static_cast<int32_t>(width == 1 ? *p_ : width == 2 ? Be16(p_) : Be32(p_));
    p_ += width;
    return true;
  }

private:
  const uint8_t* p_;
};

bool ReadHeader(const uint8_t* body, DecodedChunk* chunk) {
  FieldReader f(body);
  return f.Field("#", 2, &chunk->id) && f.Field("D", 2, &chunk->d) && f.Field("X", 4, &chunk->x) &&
         f.Field("Y", 4, &chunk->y) && f.Field("W", 4, &chunk->w) && f.Field("H", 4, &chunk->h) &&
         f.Field("L", 1, &chunk->l) && f.Field("I", 1, &chunk->i) && f.Field("J", 4, &chunk->j);
}

bool ReadDataPacket(StreamReader& in, int32_t* status, int32_t* size, std::string* error) {
  const uint8_t* body = nullptr;
  if (!in.Packet('d', "dsnd", 14, &body, error)) return false;
  FieldReader f(body);
  int32_t id = 0;
  if (!f.Field("#", 2, &id) || !f.Field("S", 2, status) || !f.Field("+", 4, size) || id != 0)
    return Fail(error, "bad data packet fields");
  return true;
}

} // namespace

bool DecodePiece(const uint8_t* data, size_t size, int32_t width, DecodedPiece* piece, std::string* error) {
  if (size < 8 || data[0] != 0xFF) return Fail(error, "bad piece header");
  piece->modeByte = data[1];
  piece->flagByte = data[3];
  const uint32_t lines = Be32(data + 4);
  const bool raw = piece->modeByte >= 33; // the one-channel format, stored uncoded
  const uint32_t groups = data[2] / 4;
  const uint32_t planes = raw ? 1 : 4;
  if (groups == 0 || data[2] % 4 != 0 || (raw && groups != 1) || lines == 0 || lines > 64 || width <= 0)
    return Fail(error, "bad piece layout");
  piece->lines = static_cast<int32_t>(lines);
  piece->channels = static_cast<int32_t>(raw ? 1 : 4 * groups);
  const size_t w = static_cast<size_t>(width);
  const size_t channels = static_cast<size_t>(piece->channels);
  piece->pixels.assign(lines * w * channels, 0);

  const size_t tableBytes = size_t{groups} * planes * lines * 4;
  if (size - 8 < tableBytes) return Fail(error, "piece ends inside its length tables");
  const uint8_t* table = data + 8;
  size_t at = 8 + tableBytes;
  std::vector<uint8_t> plane(w);
  for (uint32_t g = 0; g < groups; ++g) {
    for (uint32_t line = 0; line < lines; ++line) {
      for (uint32_t p = 0; p < planes; ++p) {
        const size_t length = Be32(table + ((size_t{g} * lines + line) * planes + p) * 4);
        if (size - at < length) return Fail(error, "piece ends inside a plane line");
        if (raw) {
          if (length != w) return Fail(error, "raw plane line of the wrong length");
          std::memcpy(plane.data(), data + at, w);
        } else if (!DecodePlaneLine(data + at, length, width, plane.data(), error)) {
          if (error != nullptr)
            *error += " (group " + std::to_string(g) + " line " + std::to_string(line) + " plane " +
                      std::to_string(p) + ")";
          return false;
        }
        at += length;
        uint8_t* row = piece->pixels.data() + size_t{line} * w * channels;
        const size_t channel = size_t{g} * 4 + p;
        for (size_t x = 0; x < w; ++x) row[x * channels + channel] = plane[x];
      }
    }
  }
  if (at != size) return Fail(error, "bytes left over after the piece's lines");
  return true;
}

DecodedStream DecodePacketStream(const uint8_t* data, size_t size, PacketStreamEnd end) {
  DecodedStream out;
  StreamReader in(data, size);
  std::string* error = &out.error;
  while (!in.AtEnd()) {
    if (end == PacketStreamEnd::kOtherCommands && !out.chunks.empty() && !in.AtPacket('o')) break;
    DecodedChunk chunk;
    const uint8_t* body = nullptr;
    if (!in.Packet('o', "mkim", 44, &body, error)) return out;
    if (!ReadHeader(body, &chunk)) {
      out.error = "bad header fields";
      return out;
    }
    // The width sizes every piece's pixels before its coded lines are read.
    if (chunk.w > kWidestChunk) {
      out.error = "chunk of " + std::to_string(chunk.w) + " pixels a line, wider than any page";
      return out;
    }
    if (!in.Packet('p', "proc", 0, &body, error)) return out;
    int32_t lines = 0;
    for (;;) {
      int32_t status = 0;
      int32_t pieceSize = 0;
      if (!ReadDataPacket(in, &status, &pieceSize, error)) return out;
      if (status == 1) {
        if (pieceSize != 0) {
          out.error = "end of data with a size";
          return out;
        }
        break;
      }
      const uint8_t* bytes = nullptr;
      if (status != 0 || pieceSize <= 0 || !in.Bytes(static_cast<size_t>(pieceSize), &bytes, error)) {
        if (out.error.empty()) out.error = "bad piece packet";
        return out;
      }
      DecodedPiece piece;
      if (!DecodePiece(bytes, static_cast<size_t>(pieceSize), chunk.w, &piece, error)) return out;
      if (chunk.channels != 0 && piece.channels != chunk.channels) {
        out.error = "pieces of one chunk with different channel counts";
        return out;
      }
      chunk.channels = piece.channels;
      lines += piece.lines;
      chunk.pixels.insert(chunk.pixels.end(), piece.pixels.begin(), piece.pixels.end());
      chunk.pieces.push_back(std::move(piece));
    }
    if (lines != chunk.h) {
      out.error = "chunk of " + std::to_string(chunk.h) + " lines carries " + std::to_string(lines);
      return out;
    }
    out.chunks.push_back(std::move(chunk));
    out.end = in.Position();
  }
  out.ok = true;
  return out;
}

} // namespace prndecode
