#include "CInkAmountDovricController.h"

#include "ControllerCodes.h"

namespace chartgen {

uint32_t CInkAmountDovricController::BuildInkLut(int32_t ratio, double a, double b, uint8_t* table) {
  return BuildInkAmountLut(ratio, a, b, table) ? kCtlOk : kCtlNotSupported;
}

} // namespace chartgen
