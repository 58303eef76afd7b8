#pragma once
// The controller's copy of its initialisation record and the module's one value lookup: every
// value the halftone side reads goes through LookupInitValue, which lets the conversion's custom
// parameters stand in for the store's values they alias.
#include <cstdint>
#include <cstring>
#include <vector>

#include "HtifInterface.h"
#include "TrovErrors.h"

namespace halftone {

inline constexpr int32_t kMaxCode18Images = 3;

struct Code18Image {
  int32_t imageIndex = 0;
  const IMAGE_INFO* image = nullptr;
};

struct InitRecord {
  void* valueContext = nullptr;
  GetValueCallback getValue = nullptr;
  void* storeContext = nullptr;
  SetValueCallback setValue = nullptr;
  const BASE_INFO* page = nullptr;
  const IMAGE_INFO* image = nullptr;            // the conversion's image
  const TROV_CONVERT_INFO* conversion = nullptr;
  std::vector<const IMAGE_INFO*> cccImages;     // one per CCC entry
  std::vector<Code18Image> code18Images;        // page images whose first channel code is 18
  const CCC* cccEntries = nullptr;
  int32_t cccCount = 0;
  int32_t cmmSubtypeProper = 0;
  int32_t inputIsWhite = 0;
  uint8_t attributeImage = 0; // some page image is a type-4 attribute plane (first code 3)
  int32_t stackFlag = 0, stackIndex = 0, stackBase = 0, convIndex = 0;
  void* convDoubleTable = nullptr;
  uint8_t attrPlaneForce = 0;

  // The conversion image's data type, 0 without one.
  int32_t DataType() const { return image != nullptr ? image->data_type : 0; }
};

// An empty record for a null initParam. Indexes outside the page's image list are left out.
InitRecord CopyInitParam(const HTIF_INIT_PARAM* initParam);

// A value as the lookup found it: a pointer into the store (or into a custom parameter), its
// element count, and the element width and type code that go with it.
struct InitValue {
  const void* data = nullptr;
  int32_t count = 0;
  int32_t elementSize = 0;
  int32_t type = 0;

  bool Present() const { return data != nullptr && count > 0; }
  // Element i as an integer, read at its own width (doubles truncated); 0 outside the value.
  // The 32-bit elements most values hold are read here, the other widths by AtOtherWidth.
  int64_t At(int32_t i) const {
    if (elementSize != 4) return AtOtherWidth(i);
    if (!Present() || i < 0 || i >= count) return 0;
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(data) + static_cast<size_t>(i) * 4, 4);
    return v;
  }
  int64_t AtOtherWidth(int32_t i) const;
  int32_t FirstInt(int32_t absent = 0) const { return Present() ? static_cast<int32_t>(At(0)) : absent; }
  // Bytes the value holds.
  int64_t ByteSize() const { return Present() ? static_cast<int64_t>(count) * elementSize : 0; }
};

struct ValueAlias {
  int32_t valueId;
  int32_t customId;
};
inline constexpr ValueAlias ValueAliasTable[] = {
    {1543, 607}, {1537, 601}, {1538, 602}, {1539, 603}, {1540, 604}, {1541, 605},
    {1542, 606}, {1549, 613}, {1585, 615}, {1555, 619}, {1591, 624}, {1669, 656},
    {1628, 636}, {1552, 616}, {1553, 617}, {1631, 639}, {1633, 641},
};
inline constexpr int32_t kDoubleCustomParam = 656; // the one custom parameter of doubles

// 0x7F000000 without a value callback and context, 0x0A000000 for a null output, else 0.
TrovResult LookupInitValue(const InitRecord& record, uint32_t id, InitValue* out);
// The lookup with absent values and failures as an empty value.
InitValue FindInitValue(const InitRecord& record, uint32_t id);

} // namespace halftone
