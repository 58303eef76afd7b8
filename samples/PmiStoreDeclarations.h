#pragma once
#include <cstdint>
#include <vector>

#include "testkit/PmiBuilder.h"

namespace samples {

// Declares what a parameter store needs beyond the print modes' own values; the ink factors
// follow the printer inks.
void DeclareStoreParameters(testkit::PmiBuilder& builder, const std::vector<int32_t>& printerInks);

// Declares every value the page record checks read: ink sets, support limits (10 each, raised to
// at most 200 by chartgen), data types and channels, resolutions, ink-amount mode and paper
// fitting.
void DeclarePageParameters(testkit::PmiBuilder& builder, const std::vector<int32_t>& printerInks);

// Declares the values passweave64 reads (one weave instance for the page, 314 = 1) and the cells
// it writes back.
void DeclareMicroweaveParameters(testkit::PmiBuilder& builder);

// Declares what the output stage reads and writes besides the weave's values: group merge, output
// mode, head and stack counts, the page size in printer dots, the page's dot counts and ink
// amounts, and the dot counting set-up (all off or empty until a caller sets them).
void DeclareOutputParameters(testkit::PmiBuilder& builder);

// Declares the settings dotscreen64's initialisation reads besides the ink sets and resolutions.
void DeclareHalftoneParameters(testkit::PmiBuilder& builder);

} // namespace samples
