#pragma once
// The command language's packet stream read back into ink planes. Its chunks carry contone ink
// amounts (0-255) per image channel but name no ink: the channels are the ink-direct mode's inks in
// the order its controller hands them (cyan, magenta, yellow, black), and any further channel an
// ink the tool does not know.
#include <cstddef>
#include <cstdint>
#include <span>

#include "PrnInkPlanes.h"

namespace prnpicture {

// The packets begin at `at` and end before the job's closing commands, which are not read here.
PrnInkPlanes ReadPacketInkPlanes(std::span<const uint8_t> prn, size_t at);

} // namespace prnpicture
