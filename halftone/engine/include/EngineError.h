#pragma once
// The engine's last-error cell: one process-wide code that every engine instance may write from
// its own worker thread. The first non-zero code since the last reset is kept.
#include <cstdint>

namespace halftone {

// Keeps `code` when the cell holds 0 (compare-exchange, so concurrent workers cannot overwrite a
// first code); a code of 0 resets the cell.
void RecordEngineError(int32_t code);
int32_t LastEngineError();
const char* LastEngineErrorText();

} // namespace halftone
