#pragma once
// The sizes of the spool-type-5 packet stream: chunks, pieces and the fixed packets.
#include <cstdint>

namespace htm2 {

inline constexpr int32_t kChunkLines = 64;
inline constexpr int32_t kPieceLines = 8;
inline constexpr int32_t kMaxPieces = kChunkLines / kPieceLines;
inline constexpr int32_t kMaxPacketWorkers = 8;

inline constexpr uint8_t kEscape = 0x1B;
inline constexpr int32_t kHeaderPacketSize = 52;
inline constexpr int32_t kProcessPacketSize = 8;
inline constexpr int32_t kDataPacketSize = 22;

// The piece header that opens every encoded piece.
inline constexpr int32_t kPieceHeaderSize = 8;
inline constexpr uint8_t kPieceMarker = 0xFF;
inline constexpr uint8_t kInkPieceFlag = 128;
// A plane line that coding would make longer is stored as this byte and the raw plane bytes.
inline constexpr uint8_t kRawLineMarker = 0x7F;

} // namespace htm2
