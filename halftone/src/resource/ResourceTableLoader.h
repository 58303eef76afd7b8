#pragma once
// The replacement table of a print mode: the ids of the items in directory 0x40000015 of
// "kxmc_rsp<number>.tdf" in the replacement folder.
#include <cstdint>
#include <string>
#include <vector>

#include "TrovErrors.h"

namespace halftone {

inline constexpr int32_t kReplacementSlots = 10;

struct ResourceTableLoader {
  int32_t number = 0;
  char tablePath[260] = {};
  int32_t itemCount = 0;
  // Every listed id is held, however many the table lists (the fixed ten would drop some and let
  // them fall back to the resource file).
  std::vector<uint32_t> itemIds = std::vector<uint32_t>(kReplacementSlots, 0xFFFFFFFFu);
  std::string folder;

  // 0x0A000000 null folder; 0x0C000000 no path, no file or an unreadable directory; a TDFF code
  // when an item cannot be enumerated.
  TrovResult Load(const char* folderPath, int32_t tableNumber);
  bool Lists(uint32_t id) const;

private:
  void PadSlots();
};

// folder + "/" + "kxmc_rsp%d.tdf"; false when it does not fit 260 characters.
bool BuildResourceTablePath(const char* folder, int32_t number, char (&path)[260]);

} // namespace halftone
