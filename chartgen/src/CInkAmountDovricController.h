#pragma once
// The ink-amount controller: the ink-direct controller whose tables scale the curve's level
// itself instead of taking it back through the inverse curve.
#include "CInkDovricController.h"

namespace chartgen {

class CInkAmountDovricController : public CInkDovricController {
public:
  uint32_t BuildInkLut(int32_t ratio, double a, double b, uint8_t* table) override;
};

} // namespace chartgen
