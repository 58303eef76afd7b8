#pragma once
// CRC-32 of the IEEE 802.3 polynomial (reflected 0xEDB88320, initial 0xFFFFFFFF, final
// complement), as the SLUT package carries it.
#include <cstddef>
#include <cstdint>

namespace halftone {

uint32_t Crc32(const uint8_t* data, size_t size);

} // namespace halftone
