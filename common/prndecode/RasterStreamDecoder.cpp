#include "prndecode/RasterStreamDecoder.h"

#include <algorithm>
#include <utility>

namespace prndecode {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kParen = 0x28;
constexpr uint8_t kEscI = 0x69;
constexpr size_t kParenHeader = 5;  // ESC ( letter nL nH
constexpr size_t kShortEscI = 9;
constexpr size_t kLongEscI = 14;
constexpr uint8_t kLongFormBit = 4;
// One two-byte repeat packet makes at most 128 bytes: no packed data can unpack to more.
constexpr size_t kMostBytesPerPackedByte = 64;

uint16_t U16At(std::span<const uint8_t> s, size_t at) { return static_cast<uint16_t>(s[at] | s[at + 1] << 8); }

uint32_t U32At(std::span<const uint8_t> s, size_t at) {
  return static_cast<uint32_t>(s[at]) | static_cast<uint32_t>(s[at + 1]) << 8 | static_cast<uint32_t>(s[at + 2]) << 16 |
         static_cast<uint32_t>(s[at + 3]) << 24;
}

// Unpacks PackBits packets from the front of `in` until exactly `want` bytes are made. With
// `framed` the input is the whole data (the long form's s bytes): running out of it, or a
// packet reaching beyond it, is a size fault, and bytes left over mean s is not the data's
// size. Unframed, the input is the rest of the stream and running out of it is a truncation.
RasterStreamError UnpackBits(std::span<const uint8_t> in, size_t want, bool framed, std::vector<uint8_t>& out,
                             size_t& consumed) {
  const RasterStreamError ranOut = framed ? RasterStreamError::kPackBitsSize : RasterStreamError::kTruncated;
  out.clear();
  out.reserve(static_cast<size_t>(std::min<uint64_t>(want, uint64_t{in.size()} * kMostBytesPerPackedByte)));
  size_t pos = 0;
  while (out.size() < want) {
    if (pos == in.size()) return ranOut;
    const uint8_t header = in[pos++];
    if (header == 0x80) return RasterStreamError::kPackBitsBadHeader;
    if (header < 0x80) {
      const size_t count = size_t{header} + 1;
      if (in.size() - pos < count) return ranOut;
      if (want - out.size() < count) return RasterStreamError::kPackBitsSize;
      out.insert(out.end(), in.begin() + static_cast<ptrdiff_t>(pos), in.begin() + static_cast<ptrdiff_t>(pos + count));
      pos += count;
    } else {
      const size_t count = 257 - size_t{header};
      if (pos == in.size()) return ranOut;
      if (want - out.size() < count) return RasterStreamError::kPackBitsSize;
      out.insert(out.end(), count, in[pos++]);
    }
  }
  consumed = pos;
  if (framed && pos != in.size()) return RasterStreamError::kDataSizeMismatch;
  return RasterStreamError::kNone;
}

class StreamReader {
public:
  StreamReader(std::span<const uint8_t> stream, const std::vector<std::pair<std::vector<uint8_t>, size_t>>& named,
               OtherParenCommands other)
      : s_(stream), named_(named), other_(other) {}

  RasterStreamDecodeResult Run() {
    RasterStreamDecodeResult result;
    while (pos_ < s_.size()) {
      RasterCommand command;
      command.offset = pos_;
      const RasterStreamError error = Next(command);
      if (error != RasterStreamError::kNone) {
        result.error = error;
        result.errorOffset = pos_;
        break;
      }
      pos_ += command.size;
      result.commands.push_back(std::move(command));
    }
    return result;
  }

private:
  size_t Left() const { return s_.size() - pos_; }

  // Fills `c` (its size counts every wire byte) or names the fault.
  RasterStreamError Next(RasterCommand& c) {
    if (MatchNamed(c)) return RasterStreamError::kNone;
    if (s_[pos_] == kCr) {
      c.kind = RasterCommandKind::kCarriageReturn;
      c.size = 1;
      return RasterStreamError::kNone;
    }
    if (s_[pos_] != kEsc) return RasterStreamError::kUnknownCommand;
    if (Left() < 2) return RasterStreamError::kTruncated;
    if (s_[pos_ + 1] == kParen) return Paren(c);
    if (s_[pos_ + 1] == kEscI) return RasterData(c);
    return RasterStreamError::kUnknownCommand;
  }

  bool MatchNamed(RasterCommand& c) const {
    for (const auto& [bytes, index] : named_) {
      if (bytes.size() <= Left() && std::equal(bytes.begin(), bytes.end(), s_.begin() + static_cast<ptrdiff_t>(pos_))) {
        c.kind = RasterCommandKind::kNamed;
        c.value = static_cast<int64_t>(index);
        c.size = bytes.size();
        return true;
      }
    }
    return false;
  }

  RasterStreamError Paren(RasterCommand& c) {
    if (Left() < 3) return RasterStreamError::kTruncated;
    const uint8_t letter = s_[pos_ + 2];
    uint16_t want = 0;
    switch (letter) {
    case 'D': c.kind = RasterCommandKind::kRasterUnit; want = 4; break;
    case 'm': c.kind = RasterCommandKind::kEscM; want = 4; break; // or 1, below
    case 'e': c.kind = RasterCommandKind::kDotSize; want = 2; break;
    case 'v': c.kind = RasterCommandKind::kVerticalFeed; want = 4; break;
    case 'd': c.kind = RasterCommandKind::kFeedMark; want = 1; break;
    case '$': c.kind = RasterCommandKind::kHorizontalPosition; want = 4; break;
    default:
      if (other_ == OtherParenCommands::kRefuse) return RasterStreamError::kUnknownCommand;
      return Other(c);
    }
    if (Left() < kParenHeader) return RasterStreamError::kTruncated;
    const uint16_t length = U16At(s_, pos_ + 3);
    const bool shortM = letter == 'm' && length == 1;
    if (length != want && !shortM) {
      if (other_ == OtherParenCommands::kRefuse) return RasterStreamError::kBadLength;
      return Other(c);
    }
    if (Left() - kParenHeader < length) return RasterStreamError::kTruncated;
    c.size = kParenHeader + length;
    c.parameterBytes = static_cast<uint8_t>(length);
    const size_t p = pos_ + kParenHeader;
    switch (c.kind) {
    case RasterCommandKind::kRasterUnit:
      c.resolution = U16At(s_, p);
      c.unitV = s_[p + 2];
      c.unitH = s_[p + 3];
      break;
    case RasterCommandKind::kEscM: c.value = shortM ? s_[p] : U32At(s_, p); break;
    case RasterCommandKind::kDotSize:
      if (s_[p] != 0) return RasterStreamError::kBadFixedByte;
      c.value = s_[p + 1];
      break;
    case RasterCommandKind::kVerticalFeed: c.value = static_cast<int32_t>(U32At(s_, p)); break;
    case RasterCommandKind::kFeedMark:
      if (s_[p] != 0) return RasterStreamError::kBadFixedByte;
      break;
    case RasterCommandKind::kHorizontalPosition:
      c.value = static_cast<int32_t>(U32At(s_, p));
      if (c.value < 0) return RasterStreamError::kNegativePosition;
      break;
    default: break;
    }
    return RasterStreamError::kNone;
  }

  // ESC ( letter nL nH and the nL nH parameter bytes, passed over.
  RasterStreamError Other(RasterCommand& c) {
    if (Left() < kParenHeader) return RasterStreamError::kTruncated;
    const uint16_t length = U16At(s_, pos_ + 3);
    if (Left() - kParenHeader < length) return RasterStreamError::kTruncated;
    c.kind = RasterCommandKind::kOther;
    c.value = s_[pos_ + 2];
    c.size = kParenHeader + length;
    return RasterStreamError::kNone;
  }

  RasterStreamError RasterData(RasterCommand& c) {
    c.kind = RasterCommandKind::kRasterData;
    RasterDataBlock& b = c.block;
    if (Left() < kShortEscI) return RasterStreamError::kTruncated;
    b.ink = s_[pos_ + 2];
    b.compression = s_[pos_ + 3];
    b.bits = s_[pos_ + 4];
    b.bytesPerLine = U16At(s_, pos_ + 5);
    b.lineCount = U16At(s_, pos_ + 7);
    if ((b.compression & ~(kLongFormBit | 1)) != 0) return RasterStreamError::kBadCompression;
    b.longForm = (b.compression & kLongFormBit) != 0;
    const size_t headerSize = b.longForm ? kLongEscI : kShortEscI;
    if (Left() < headerSize) return RasterStreamError::kTruncated;
    const size_t want = size_t{b.bytesPerLine} * b.lineCount;
    size_t dataSize = want;
    if (b.longForm) {
      b.head = s_[pos_ + 9];
      dataSize = U32At(s_, pos_ + 10);
      if (!b.Packed() && dataSize != want) return RasterStreamError::kDataSizeMismatch;
    }
    b.dataOffset = pos_ + headerSize;
    const std::span<const uint8_t> rest = s_.subspan(b.dataOffset);
    if (!b.Packed() || b.longForm) {
      if (rest.size() < dataSize) return RasterStreamError::kTruncated;
    }
    if (b.Packed()) {
      const std::span<const uint8_t> in = b.longForm ? rest.first(dataSize) : rest;
      const RasterStreamError error = UnpackBits(in, want, b.longForm, b.lines, dataSize);
      if (error != RasterStreamError::kNone) return error;
    } else {
      b.lines.assign(rest.begin(), rest.begin() + static_cast<ptrdiff_t>(dataSize));
    }
    b.dataSize = static_cast<uint32_t>(dataSize);
    c.size = headerSize + dataSize;
    return RasterStreamError::kNone;
  }

  std::span<const uint8_t> s_;
  const std::vector<std::pair<std::vector<uint8_t>, size_t>>& named_;
  OtherParenCommands other_;
  size_t pos_ = 0;
};

} // namespace

std::string_view RasterStreamMessage(RasterStreamError error) {
  switch (error) {
  case RasterStreamError::kNone: return "no error";
  case RasterStreamError::kTruncated: return "the stream ends inside a command";
  case RasterStreamError::kBadLength: return "a length field that is not the command's";
  case RasterStreamError::kBadFixedByte: return "a fixed parameter byte that is not 00";
  case RasterStreamError::kUnknownCommand: return "bytes that start no known command";
  case RasterStreamError::kBadCompression: return "an ESC i compression byte outside 0, 1, 4, 5";
  case RasterStreamError::kNegativePosition: return "a negative horizontal position";
  case RasterStreamError::kDataSizeMismatch: return "a long-form data size that is not the data's";
  case RasterStreamError::kPackBitsSize: return "packed data that do not give bytes per line x lines";
  case RasterStreamError::kPackBitsBadHeader: return "the PackBits header 0x80";
  case RasterStreamError::kNoRasterUnit: return "a raster block before any raster unit";
  case RasterStreamError::kUnknownInk: return "a raster block of an ink no route names";
  case RasterStreamError::kBadBitsCode: return "a bits code without a dot size";
  case RasterStreamError::kDotOffGrid: return "a dot between two plane columns";
  case RasterStreamError::kDotOutsidePlane: return "a dot outside the plane";
  case RasterStreamError::kDotPrintedTwice: return "a dot printed twice";
  }
  return "unknown error";
}

RasterStreamDecoder::RasterStreamDecoder(std::vector<std::vector<uint8_t>> namedStrings, OtherParenCommands other)
    : other_(other) {
  for (size_t i = 0; i < namedStrings.size(); ++i) {
    if (!namedStrings[i].empty()) named_.emplace_back(std::move(namedStrings[i]), i);
  }
  std::stable_sort(named_.begin(), named_.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

RasterStreamDecodeResult RasterStreamDecoder::Decode(std::span<const uint8_t> stream) const {
  return StreamReader(stream, named_, other_).Run();
}

} // namespace prndecode
