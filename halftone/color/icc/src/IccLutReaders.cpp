// Lookup-table readers: mft2 (lut16), mft1 (lut8), mAB and mBA. Every count, offset and table
// length is checked against the tag in 64 bits before a byte is read.
#include "IccRecordLayout.h"
#include "IccTagReaders.h"

namespace icc {
namespace detail {
namespace {

bool ChannelsFit(uint64_t inputs, uint64_t outputs) {
  return inputs >= 1 && inputs <= kIccMaxLutChannels && outputs >= 1 && outputs <= kIccMaxLutChannels;
}

// grid^inputs x outputs, or false when it exceeds the limit.
bool GridValues(uint64_t grid, uint64_t inputs, uint64_t outputs, uint64_t limit, uint64_t* values) {
  uint64_t n = outputs;
  for (uint64_t i = 0; i < inputs; ++i) {
    if (grid != 0 && n > limit / grid) return false;
    n *= grid;
  }
  if (n > limit) return false;
  *values = n;
  return true;
}

void CopyMatrix(const RawTag& raw, uint64_t at, IccFixed* matrix, int count) {
  for (int i = 0; i < count; ++i) matrix[i] = raw.Fixed(at + 4 * static_cast<uint64_t>(i));
}

// lut16 and lut8 share everything but the entry width and the table lengths.
template <class Record, class Entry> int32_t ReadMft(const char* sig, const uint8_t* data, uint32_t size, void* out) {
  const RawTag raw(data, size);
  constexpr bool kWide = sizeof(Entry) == 2;
  const uint64_t head = kWide ? 52 : 48;
  if (!HasType(raw, sig) || !raw.Has(0, head)) return -1;
  const uint64_t inputs = raw.U8(8), outputs = raw.U8(9), grid = raw.U8(10);
  if (!ChannelsFit(inputs, outputs)) return -1;
  const uint64_t n = kWide ? raw.U16(48) : 256, m = kWide ? raw.U16(50) : 256;
  const uint64_t room = (raw.Size() - head) / sizeof(Entry);
  uint64_t clutValues = 0;
  if (!GridValues(grid, inputs, outputs, room, &clutValues)) return -1;
  const uint64_t inValues = inputs * n, outValues = outputs * m;
  if (inValues > room || clutValues > room - inValues || outValues > room - inValues - clutValues) return -1;

  RecordLayout layout(out, size);
  auto* r = PlaceHead<Record>(layout, raw);
  auto* in = layout.Take<Entry>(inValues);
  auto* clut = layout.Take<Entry>(clutValues);
  auto* outTables = layout.Take<Entry>(outValues);
  if (r != nullptr) {
    r->inputs = static_cast<uint8_t>(inputs);
    r->outputs = static_cast<uint8_t>(outputs);
    r->gridPoints = static_cast<uint8_t>(grid);
    r->pad = raw.U8(11);
    CopyMatrix(raw, 12, r->matrix, 9);
    if constexpr (kWide) {
      r->inputEntries = static_cast<uint16_t>(n);
      r->outputEntries = static_cast<uint16_t>(m);
    }
    r->inputTables = in;
    r->clut = clut;
    r->outputTables = outTables;
    // The file holds each channel's table whole; the record interleaves them.
    auto get = [&](uint64_t index) -> Entry {
      const uint64_t at = head + index * sizeof(Entry);
      return kWide ? static_cast<Entry>(raw.U16(at)) : static_cast<Entry>(raw.U8(at));
    };
    for (uint64_t c = 0; c < inputs; ++c)
      for (uint64_t j = 0; j < n; ++j) in[j * inputs + c] = get(c * n + j);
    for (uint64_t i = 0; i < clutValues; ++i) clut[i] = get(inValues + i);
    for (uint64_t c = 0; c < outputs; ++c)
      for (uint64_t j = 0; j < m; ++j) outTables[j * outputs + c] = get(inValues + clutValues + c * m + j);
  }
  return layout.Result();
}

// One curve set of `count` curves starting at `at`: curv or para records, each found at the
// previous one's end rounded up to 4 bytes. Each record starts on a multiple of 4.
bool LayoutCurveSet(const RawTag& raw, uint64_t at, uint64_t count, RecordLayout& layout, const void** pointers) {
  for (uint64_t i = 0; i < count; ++i) {
    layout.Align(4);
    if (pointers != nullptr) pointers[i] = layout.Here();
    uint64_t bytes = 0;
    int32_t got = -1;
    if (raw.Has(at, 4) && std::memcmp(raw.At(at), "curv", 4) == 0)
      got = LayoutCurv(raw, at, raw.Size(), layout, nullptr, &bytes);
    else if (raw.Has(at, 4) && std::memcmp(raw.At(at), "para", 4) == 0)
      got = LayoutPara(raw, at, raw.Size(), layout, nullptr, &bytes, true);
    if (got < 0) return false;
    at += (bytes + 3) / 4 * 4;
  }
  return true;
}

bool LayoutMatrix(const RawTag& raw, uint64_t at, RecordLayout& layout, const void** pointer) {
  if (!raw.Has(at, 48)) return false;
  layout.Align(4);
  auto* m = layout.Take<IccFixed>(12);
  if (pointer != nullptr) *pointer = m;
  if (m != nullptr) CopyMatrix(raw, at, m, 12);
  return true;
}

bool LayoutClut(const RawTag& raw, uint64_t at, uint64_t inputs, uint64_t outputs, RecordLayout& layout,
                const void** pointer) {
  if (!raw.Has(at, 20)) return false;
  const uint64_t precision = raw.U8(at + 16);
  if (precision != 1 && precision != 2) return false;
  uint64_t values = outputs;
  const uint64_t room = (raw.Size() - at - 20) / precision;
  for (uint64_t i = 0; i < inputs; ++i) {
    const uint64_t g = raw.U8(at + i);
    if (g == 0) continue; // an empty grid entry does not count
    if (values > room / g) return false;
    values *= g;
  }
  if (values > room) return false;
  layout.Align(4);
  auto* c = layout.Take<IccLutClutRecord>();
  if (pointer != nullptr) *pointer = c;
  if (precision == 2) {
    auto* samples = layout.Take<uint16_t>(values);
    if (samples != nullptr)
      for (uint64_t i = 0; i < values; ++i) samples[i] = raw.U16(at + 20 + 2 * i);
  } else {
    auto* samples = layout.Take<uint8_t>(values);
    if (samples != nullptr) std::memcpy(samples, raw.At(at + 20), values);
  }
  if (c != nullptr) std::memcpy(c, raw.At(at), 20);
  return true;
}

enum class Element { Curves, Matrix, Clut };
struct Step {
  Element kind;
  int offsetSlot;   // index into the stored offsets: 0 B, 1 matrix, 2 M, 3 CLUT, 4 A
  bool perInput;    // curve sets: one curve per input (else per output)
};

int32_t ReadLutAb(const char* sig, bool aToB, const uint8_t* data, uint32_t size, void* out) {
  const RawTag raw(data, size);
  if (!HasType(raw, sig) || !raw.Has(0, 32)) return -1;
  const uint64_t inputs = raw.U8(8), outputs = raw.U8(9);
  if (!ChannelsFit(inputs, outputs)) return -1;
  uint32_t offsets[5];
  for (int i = 0; i < 5; ++i) offsets[i] = raw.U32(12 + 4 * static_cast<uint64_t>(i));
  static constexpr Step kAtoB[] = {{Element::Curves, 4, true}, {Element::Clut, 3, true}, {Element::Curves, 2, false},
                                   {Element::Matrix, 1, false}, {Element::Curves, 0, false}};
  static constexpr Step kBtoA[] = {{Element::Curves, 0, true}, {Element::Matrix, 1, true}, {Element::Curves, 2, true},
                                   {Element::Clut, 3, true}, {Element::Curves, 4, false}};
  const Step* steps = aToB ? kAtoB : kBtoA;
  uint64_t pointerCount = 0;
  for (int i = 0; i < 5; ++i)
    pointerCount += steps[i].kind == Element::Curves ? (steps[i].perInput ? inputs : outputs) : 1;

  RecordLayout layout(out, size);
  auto* r = PlaceHead<IccLutAbRecord>(layout, raw);
  auto* pointers = layout.Take<const void*>(pointerCount);
  if (r != nullptr) {
    r->inputs = static_cast<uint8_t>(inputs);
    r->outputs = static_cast<uint8_t>(outputs);
    r->reserved = raw.U16(10);
    std::memcpy(r->offsets, offsets, sizeof offsets);
  }
  uint64_t next = 0;
  for (int i = 0; i < 5; ++i) {
    const Step& s = steps[i];
    const uint64_t count = s.kind == Element::Curves ? (s.perInput ? inputs : outputs) : 1;
    const void** slot = pointers != nullptr ? pointers + next : nullptr;
    if (slot != nullptr)
      for (uint64_t k = 0; k < count; ++k) slot[k] = nullptr;
    next += count;
    const uint32_t at = offsets[s.offsetSlot];
    if (at == 0) continue; // absent element
    bool ok = false;
    switch (s.kind) {
    case Element::Curves: ok = LayoutCurveSet(raw, at, count, layout, slot); break;
    case Element::Matrix: ok = LayoutMatrix(raw, at, layout, slot); break;
    case Element::Clut: ok = LayoutClut(raw, at, inputs, outputs, layout, slot); break;
    }
    if (!ok) return -1;
  }
  return layout.Result();
}

} // namespace

int32_t ReadMft2(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  return ReadMft<IccMft2Record, uint16_t>("mft2", data, size, out);
}
int32_t ReadMft1(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  return ReadMft<IccMft1Record, uint8_t>("mft1", data, size, out);
}
int32_t ReadMab(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  return ReadLutAb("mAB ", true, data, size, out);
}
int32_t ReadMba(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  return ReadLutAb("mBA ", false, data, size, out);
}

} // namespace detail

IccLutAbView IccViewLutAb(const IccLutAbRecord* r, bool aToB) {
  IccLutAbView v{};
  if (r == nullptr) return v;
  v.inputs = r->inputs;
  v.outputs = r->outputs;
  const void* const* p = IccLutAbPointers(r);
  if (aToB) {
    v.a = p;
    v.clut = static_cast<const IccLutClutRecord*>(p[v.inputs]);
    v.m = p + v.inputs + 1;
    v.matrix = static_cast<const IccFixed*>(p[v.inputs + 1 + v.outputs]);
    v.b = p + v.inputs + 2 + v.outputs;
  } else {
    v.b = p;
    v.matrix = static_cast<const IccFixed*>(p[v.inputs]);
    v.m = p + v.inputs + 1;
    v.clut = static_cast<const IccLutClutRecord*>(p[2 * v.inputs + 1]);
    v.a = p + 2 * v.inputs + 2;
  }
  return v;
}

} // namespace icc
