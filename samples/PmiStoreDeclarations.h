#pragma once
#include <cstdint>
#include <vector>

#include "testkit/PmiBuilder.h"

namespace samples {

// Declares what a parameter store needs beyond the print modes' own values; the ink factors
// follow the printer inks.
void DeclareStoreParameters(testkit::PmiBuilder& builder, const std::vector<int32_t>& printerInks);

} // namespace samples
