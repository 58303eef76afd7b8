/*
 * Links the living note takers of a thread into a stack, so that a recorded code reaches the
 * engine and each nested taker.
 */
#include "ResourceErrorNotes.h"

#include "EngineError.h"

namespace halftone {
namespace {
thread_local ResourceErrorNotes* takingNotes = nullptr;
} // namespace

ResourceErrorNotes::ResourceErrorNotes() : outer_(takingNotes) { takingNotes = this; }
// Takers must end in reverse order of their start, as scoped locals do, or the stack breaks.
ResourceErrorNotes::~ResourceErrorNotes() { takingNotes = outer_; }

void RecordResourceError(int32_t code) {
  RecordEngineError(code);
  for (ResourceErrorNotes* notes = takingNotes; notes != nullptr; notes = notes->outer_) notes->codes_.push_back(code);
}

void ReplayResourceErrors(const std::vector<int32_t>& codes) {
  for (const int32_t code : codes) RecordEngineError(code);
}

} // namespace halftone
