#pragma once
// Reads the spool-type-5 packet stream back: header, process, piece and end-of-data packets per
// chunk, each piece's length tables and coded plane lines, into the chunk's pixels.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace prndecode {

// One coded plane line of width pixels into out (width bytes): a line of width + 1 bytes that
// begins with 0x7F is raw, anything else a coded bit stream. False (with a reason) when the bits
// do not make exactly width pixels.
bool DecodePlaneLine(const uint8_t* coded, size_t length, int32_t width, uint8_t* out, std::string* error);

struct DecodedPiece {
  uint8_t modeByte = 0;
  uint8_t flagByte = 0;
  int32_t lines = 0;
  int32_t channels = 0; // bytes per decoded pixel: 4 per group, or 1 for a raw one-plane piece
  std::vector<uint8_t> pixels; // lines x width x channels
};

// One encoded piece (header, tables, data) of lines width pixels wide.
bool DecodePiece(const uint8_t* data, size_t size, int32_t width, DecodedPiece* piece, std::string* error);

struct DecodedChunk {
  int32_t id = 0, d = 0, x = 0, y = 0, w = 0, h = 0, l = 0, i = 0, j = 0;
  std::vector<DecodedPiece> pieces;
  int32_t channels = 0;
  std::vector<uint8_t> pixels; // h x w x channels, the pieces' lines in order
};

struct DecodedStream {
  bool ok = false;
  std::string error;
  std::vector<DecodedChunk> chunks;
  size_t end = 0; // the byte after the last chunk read
};

// What may follow the chunks: nothing, or (in a whole ".prn") the job's own commands, at which the
// reading stops once a chunk has been read.
enum class PacketStreamEnd { kEndOfData, kOtherCommands };

DecodedStream DecodePacketStream(const uint8_t* data, size_t size, PacketStreamEnd end = PacketStreamEnd::kEndOfData);
inline DecodedStream DecodePacketStream(const std::vector<uint8_t>& bytes) {
  return DecodePacketStream(bytes.data(), bytes.size());
}

} // namespace prndecode
