#pragma once
// The codes the resource parsers record. A print-mode resource set parsed once for several
// instances notes the codes its parse recorded, so that an instance that takes the parsed set
// records the same codes, in the same order, as its own parse would have.
#include <cstdint>
#include <vector>

namespace halftone {

// RecordEngineError, and a note of the code in this thread's notes while they are taken.
void RecordResourceError(int32_t code);

// Notes every code this thread records through RecordResourceError while it lives.
class ResourceErrorNotes {
public:
  ResourceErrorNotes();
  ~ResourceErrorNotes();
  ResourceErrorNotes(const ResourceErrorNotes&) = delete;
  ResourceErrorNotes& operator=(const ResourceErrorNotes&) = delete;
  std::vector<int32_t> Take() { return std::move(codes_); }

private:
  friend void RecordResourceError(int32_t code);
  std::vector<int32_t> codes_;
  ResourceErrorNotes* outer_;
};

// Records the noted codes again, in order.
void ReplayResourceErrors(const std::vector<int32_t>& codes);

} // namespace halftone
