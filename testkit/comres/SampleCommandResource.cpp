// The sample printer's command groups: every group the output stages send, each an ESC ( command
// (ESC ( c nL nH, then nL + 256 nH parameter bytes, the count a length item over them). Among
// them the print resolution (values 770 and 771), a big-endian and a 64-bit parameter, a
// checksum, a repeated block and an optional item whose value the sample store lacks.
#include <cstdint>
#include <vector>

#include "testkit/CommandResourceBuilder.h"

namespace testkit {

namespace {

constexpr uint32_t kResolutionX = 770;
constexpr uint32_t kResolutionY = 771;
constexpr uint32_t kAbsentValue = 2323; // the sample store does not declare it
constexpr uint8_t kEsc = 0x1B;

constexpr ComresItemOptions kU8{0, 0, 0};
constexpr ComresItemOptions kU16{2, 0, 0};
constexpr ComresItemOptions kU32BigEndian{4, 0, 2};
constexpr ComresItemOptions kI64{7, 0, 0};
constexpr ComresItemOptions kOptionalU32{4, 1, 0};

// ESC ( letter, then the 16-bit count of the parameter items 2..lastItem.
CommandResourceBuilder& EscParen(CommandResourceBuilder& b, char letter, uint32_t lastItem) {
  return b.Command().Literal({kEsc, '(', static_cast<uint8_t>(letter)}).Length(2, lastItem, kU16);
}

} // namespace

CommandResourceBuilder SampleCommandResource() {
  CommandResourceBuilder b("110");
  EscParen(b.Group(0), 'R', 2).Literal({'T', 'R', 'O', 'V'});
  EscParen(b.Group(2), 'U', 3).Parameter(kResolutionX, kU16).Parameter(kResolutionY, kU16);
  EscParen(b.Group(3), 'D', 2).Parameter(kResolutionX, kU32BigEndian);
  EscParen(b.Group(4), 'S', 3).Parameter(kResolutionY, kU16).Parameter(kAbsentValue, kOptionalU32);
  EscParen(b.Group(6), 'c', 2).Repeat({0x00}, 8);
  EscParen(b.Group(7), 'K', 3).Literal({0x01, 0x02, 0x03}).Checksum(0, 2, kU8);
  EscParen(b.Group(8), 'F', 2).Literal({0x00});
  EscParen(b.Group(9), 'E', 2).Literal({0x00});
  EscParen(b.Group(10), 'T', 2).Literal({0x01});
  EscParen(b.Group(11), 'r', 2).Literal({0x01});
  EscParen(b.Group(12), 'p', 2).Literal({0x00});
  EscParen(b.Group(13), 'r', 2).Literal({0x00});
  EscParen(b.Group(14), 'L', 2).Parameter(kResolutionX, kI64);
  return b;
}

} // namespace testkit
