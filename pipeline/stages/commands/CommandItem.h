#pragma once
// One item of a command of the command resource: literal bytes, a parameter value, a computed
// length or checksum, or a repeated block. Items are rebuilt at every send from current values.
#include <cstdint>
#include <memory>
#include <vector>

namespace pipeline {

enum CommandItemKind : int32_t { kItemLiteral = 0, kItemParameter = 1, kItemComputed = 2, kItemRepeat = 3 };
enum ComputedItemKind : int32_t { kComputedLength = 0, kComputedChecksum = 1 };

// Output formats of parameter and computed items (pairs are written alike).
inline constexpr int32_t kFormatByteString = 6;
inline constexpr int32_t kFormatDouble = 9;
inline constexpr int32_t kByteOrderBigEndian = 2;

struct CommandItemHeader {
  int32_t kind = 0;
  int32_t format = 0;
  int32_t optional = 0; // 1: the item may produce nothing without failing its command
  int32_t byteOrder = 0;
};

class CommandItem {
public:
  explicit CommandItem(const CommandItemHeader& header) : header_(header) {}
  virtual ~CommandItem() = default;
  CommandItem(const CommandItem&) = delete;
  CommandItem& operator=(const CommandItem&) = delete;

  // Bytes the item writes now.
  virtual int32_t GetSize() const = 0;
  // Writes at most room bytes at out: the bytes written, 0 when the item yields nothing or does
  // not fit. A null out writes nothing and answers what would be written.
  virtual int32_t Write(uint8_t* out, int64_t room) const = 0;

  int32_t Kind() const { return header_.kind; }
  int32_t Format() const { return header_.format; }
  int32_t Optional() const { return header_.optional; }
  int32_t ByteOrder() const { return header_.byteOrder; }

private:
  CommandItemHeader header_;
};

using CommandItemList = std::vector<std::unique_ptr<CommandItem>>;

// Width of the fixed-width formats (0-5, 7-9), 0 for the others.
int32_t FixedFormatWidth(int32_t format);
// Writes a number in a fixed-width format: formats 0-5 and 7-8 the low bits of integer, format 9
// real, reversed with byte order 2. The bytes written (0 for a format without a width).
int32_t WriteFixedNumber(uint8_t* out, int32_t format, int32_t byteOrder, int64_t integer, double real);

} // namespace pipeline
