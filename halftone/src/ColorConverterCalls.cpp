#include "ColorConverterCalls.h"

namespace halftone {

const ColorConverterCalls kColorConverterCalls{};

} // namespace halftone
