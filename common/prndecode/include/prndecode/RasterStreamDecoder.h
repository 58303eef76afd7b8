#pragma once
// Reads a printer byte stream of the weave engine back into its commands, written from the
// wire format alone (no engine code), so that tests check the engine's bytes independently and
// the picture tool draws a ".prn".
//
// Wire forms (numbers little-endian, the ESC ( length field counts the parameter bytes):
//   ESC ( D  1B 28 44 04 00 rL rH v h          ESC ( m  1B 28 6D 01 00 m | 1B 28 6D 04 00 m0-m3
//   ESC ( e  1B 28 65 02 00 00 d               ESC ( v  1B 28 76 04 00 f0-f3 (signed)
//   ESC ( d  1B 28 64 01 00 00                 ESC ( $  1B 28 24 04 00 x0-x3 (not negative)
//   ESC i    1B 69 c k b nL nH mL mH [h s0-s3] then the data; k = 1 when PackBits-packed,
//            + 4 in the long form; the long form's s is the byte count of the data
//   CR       0D
// The decoder refuses whatever the writer cannot have sent: a stream cut inside a command, a
// length field or fixed byte other than the form's, a byte that starts no command, k outside
// {0, 1, 4, 5}, a long-form s that is not the data's size, packed data that do not unpack to
// exactly n x m bytes. Byte strings the caller names (such as the command resource's groups)
// may stand between commands; they are matched before the commands, longest first. A whole job
// file also holds the printer's own ESC ( commands around the raster (job and page set-up, page
// end): with OtherParenCommands::kSkip, an ESC ( command that is none of the above (another
// letter, or a known letter with another length) decodes as kOther and is passed over by its
// length field.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace prndecode {

enum class RasterStreamError : uint8_t {
  kNone,
  kTruncated,          // the stream ends inside a command or its data
  kBadLength,          // an ESC ( length field that is not the command's
  kBadFixedByte,       // a fixed parameter byte (ESC ( e, ESC ( d) that is not 00
  kUnknownCommand,     // a byte that starts no command and no named string
  kBadCompression,     // ESC i k outside {0, 1, 4, 5}
  kNegativePosition,   // ESC ( $ with a negative position
  kDataSizeMismatch,   // long form: s is not the size of the data that make n x m bytes
  kPackBitsSize,       // packed data that do not give exactly n x m bytes
  kPackBitsBadHeader,  // the PackBits header 0x80, which no packet uses
  // Replay (RasterStreamReplay.h)
  kNoRasterUnit,       // a raster block before any ESC ( D, and no unit given by the caller
  kUnknownInk,         // a raster block whose ink (and head) no route names
  kBadBitsCode,        // an ESC i bits code with no dot size
  kDotOffGrid,         // a dot between two plane columns
  kDotOutsidePlane,    // a dot beyond the plane's rows or columns
  kDotPrintedTwice,    // a dot on a plane position that already holds one
};

std::string_view RasterStreamMessage(RasterStreamError error);

enum class RasterCommandKind : uint8_t {
  kRasterUnit,         // ESC ( D
  kEscM,               // ESC ( m
  kDotSize,            // ESC ( e
  kVerticalFeed,       // ESC ( v
  kFeedMark,           // ESC ( d
  kHorizontalPosition, // ESC ( $
  kRasterData,         // ESC i with its data
  kCarriageReturn,     // CR
  kNamed,              // one of the caller's named byte strings
  kOther,              // another ESC ( command (OtherParenCommands::kSkip); value is its letter
};

enum class OtherParenCommands : uint8_t { kRefuse, kSkip };

// ESC i: the header's fields and the data unpacked to line_count lines of bytes_per_line bytes.
struct RasterDataBlock {
  uint8_t ink = 0;            // c
  uint8_t compression = 0;    // k
  uint8_t bits = 0;           // b, the bits code
  uint16_t bytesPerLine = 0;  // n
  uint16_t lineCount = 0;     // m
  bool longForm = false;
  uint8_t head = 0;           // h (long form only)
  uint32_t dataSize = 0;      // bytes of data on the wire (s in the long form)
  size_t dataOffset = 0;      // stream offset of the first data byte
  std::vector<uint8_t> lines; // n x m unpacked bytes

  bool Packed() const { return (compression & 1) != 0; }
};

struct RasterCommand {
  RasterCommandKind kind = RasterCommandKind::kCarriageReturn;
  size_t offset = 0;          // stream offset of the command's first byte
  size_t size = 0;            // wire bytes, with the data of ESC i
  // ESC ( v distance, ESC ( $ position, ESC ( e dot size, ESC ( m value, named string index.
  int64_t value = 0;
  uint8_t parameterBytes = 0; // ESC ( m: 1 (short form) or 4
  uint16_t resolution = 0;    // ESC ( D: r
  uint8_t unitV = 0;          // ESC ( D: v
  uint8_t unitH = 0;          // ESC ( D: h
  RasterDataBlock block;      // ESC i
};

struct RasterStreamDecodeResult {
  RasterStreamError error = RasterStreamError::kNone;
  size_t errorOffset = 0;     // stream offset of the refused command
  std::vector<RasterCommand> commands; // those decoded before the refusal

  bool Ok() const { return error == RasterStreamError::kNone; }
};

class RasterStreamDecoder {
public:
  RasterStreamDecoder() = default;
  // Byte strings that may stand between commands; empty strings are ignored.
  explicit RasterStreamDecoder(std::vector<std::vector<uint8_t>> namedStrings,
                               OtherParenCommands other = OtherParenCommands::kRefuse);
  explicit RasterStreamDecoder(OtherParenCommands other) : other_(other) {}

  RasterStreamDecodeResult Decode(std::span<const uint8_t> stream) const;

private:
  std::vector<std::pair<std::vector<uint8_t>, size_t>> named_; // with the caller's index, longest first
  OtherParenCommands other_ = OtherParenCommands::kRefuse;
};

} // namespace prndecode
