// Text and name readers: desc, text, mluc, clrt, ncol, ncl2, crdi, bfd, pseq.
#include "IccRecordLayout.h"
#include "IccTagReaders.h"

namespace icc {
namespace detail {
namespace {

struct MlucEntry {
  uint16_t language, country;
  uint32_t length; // bytes of UTF-16 text; length / 2 values follow
};

struct MlucRecord {
  IccTypeHead head;
  uint32_t count;
  uint32_t recordSize;
  const MlucEntry** entries;
};

struct ClrtEntry {
  char name[32];
  uint16_t pcs[3];
};

struct Ncl2Record {
  IccTypeHead head;
  uint32_t vendorFlag, count, deviceCount;
  char prefix[32], suffix[32];
  const uint8_t** colours; // each: 32 name bytes, 3 PCS u16, deviceCount u16
};

struct NcolRecord {
  IccTypeHead head;
  uint32_t vendorFlag, count;
  const char* prefix;
  const char* suffix;
  const void** colours; // pairs: name, coordinates (u16)
};

struct CrdiRecord {
  IccTypeHead head;
  uint32_t nameLength;
  const char* name;
  const uint8_t* crdNames[4]; // each {u32 length, bytes}
};

struct BfdRecord {
  IccTypeHead head;
  uint32_t ucrCount, bgCount;
  const uint16_t* ucr;
  const uint16_t* bg;
  const char* text; // zero-terminated, trailing zero bytes of the tag dropped
};

struct PseqEntry {
  uint32_t manufacturer, model;
  uint8_t attributes[8];
  uint32_t technology;
  const IccTypeHead* manufacturerText; // desc or mluc records
  const IccTypeHead* modelText;
};

struct PseqRecord {
  IccTypeHead head;
  uint32_t count;
  const PseqEntry** entries;
};

// Copies n bytes and a terminator.
char* TakeText(RecordLayout& layout, const RawTag& raw, uint64_t at, uint64_t n) {
  char* t = layout.Take<char>(n + 1);
  if (t != nullptr) {
    std::memcpy(t, raw.At(at), n);
    t[n] = 0;
  }
  return t;
}

// A desc structure at `at` (inside [at, end)); rawBytes gets its extent.
int32_t LayoutDesc(const RawTag& raw, uint64_t at, uint64_t end, RecordLayout& layout, IccHintList* hints,
                   uint64_t* rawBytes) {
  if (end - at < 12 || std::memcmp(raw.At(at), "desc", 4) != 0) return -1;
  const uint64_t avail = end - at;
  const uint64_t n = raw.U32(at + 8);
  if (n >= avail || !raw.Has(at + 12, n) || 12 + n + 8 > avail) return -1;
  const uint64_t uni = at + 12 + n;
  const uint32_t language = raw.U32(uni);
  const uint64_t u = raw.U32(uni + 4);
  if (u >= avail || 2 * u > avail - 12 - n - 8) return -1;
  const uint64_t script = uni + 8 + 2 * u;
  // Some writers stop after the Unicode part; a ScriptCode part that is not there reads as empty.
  uint16_t scriptCode = 0;
  uint64_t scriptLength = 0;
  uint64_t extent = script - at;
  if (end - script >= 3) {
    scriptCode = raw.U16(script);
    scriptLength = raw.U8(script + 2);
    if (scriptLength > 67) scriptLength = 67;
    const uint64_t room = end - script - 3;
    if (scriptLength > room) scriptLength = room;
    extent = script - at + 3 + (room < 67 ? room : 67);
  }
  layout.Align(8);
  auto* r = layout.Take<IccDescRecord>();
  char* ascii = TakeText(layout, raw, at + 12, n);
  auto* text = layout.Take<uint16_t>(u);
  auto* sc = layout.Take<uint8_t>(scriptLength);
  if (r != nullptr) {
    std::memcpy(r, raw.At(at), 8);
    r->asciiLength = static_cast<uint32_t>(n);
    r->ascii = ascii;
    r->unicodeLanguage = language;
    r->unicodeLength = static_cast<uint32_t>(u);
    r->unicode = text;
    for (uint64_t i = 0; i < u; ++i) text[i] = raw.U16(uni + 8 + 2 * i);
    r->scriptCode = scriptCode;
    r->scriptLength = static_cast<uint8_t>(scriptLength);
    r->script = sc;
    if (scriptLength > 0) std::memcpy(sc, raw.At(script + 3), scriptLength);
  }
  if (n > 0 && raw.U8(at + 12 + n - 1) != 0) AddHint(hints, kIccHintUnterminatedText);
  if (raw.U8(uni + 2) == 0 || raw.U8(uni + 3) == 0) AddHint(hints, kIccHintZeroLanguageByte);
  if (u > 0 && raw.U16(uni + 8 + 2 * (u - 1)) != 0) AddHint(hints, kIccHintUnterminatedText);
  if (rawBytes != nullptr) *rawBytes = extent;
  return layout.Result();
}

int32_t LayoutMluc(const RawTag& raw, uint64_t at, uint64_t end, RecordLayout& layout, uint64_t* rawBytes) {
  if (end - at < 16 || std::memcmp(raw.At(at), "mluc", 4) != 0) return -1;
  const uint64_t count = raw.U32(at + 8), recordSize = raw.U32(at + 12);
  const uint64_t avail = end - at;
  if (count > 0 && (recordSize < 12 || count > (avail - 16) / recordSize)) return -1;
  uint64_t extent = 16 + count * recordSize;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t rec = at + 16 + i * recordSize;
    const uint64_t length = raw.U32(rec + 4), offset = raw.U32(rec + 8);
    if (offset > avail || length > avail - offset) return -1;
    if (offset + length > extent) extent = offset + length;
  }
  layout.Align(8);
  auto* r = layout.Take<MlucRecord>();
  auto* entries = layout.Take<const MlucEntry*>(count);
  if (r != nullptr) {
    std::memcpy(r, raw.At(at), 8);
    r->count = static_cast<uint32_t>(count);
    r->recordSize = static_cast<uint32_t>(recordSize);
    r->entries = entries;
  }
  for (uint64_t i = 0; i < count; ++i) {
    if (layout.Failed()) return -1;
    const uint64_t rec = at + 16 + i * recordSize;
    const uint64_t length = raw.U32(rec + 4), offset = raw.U32(rec + 8);
    auto* e = layout.Take<MlucEntry>();
    auto* text = layout.Take<uint16_t>(length / 2);
    if (e != nullptr) {
      entries[i] = e;
      *e = {raw.U16(rec), raw.U16(rec + 2), static_cast<uint32_t>(length)};
      for (uint64_t k = 0; k < length / 2; ++k) text[k] = raw.U16(at + offset + 2 * k);
    }
  }
  if (rawBytes != nullptr) *rawBytes = extent;
  return layout.Result();
}

// A zero-terminated string at `at`; its length without the terminator, or -1 when unterminated.
int64_t TerminatedLength(const RawTag& raw, uint64_t at) {
  for (uint64_t i = at; i < raw.Size(); ++i)
    if (raw.U8(i) == 0) return static_cast<int64_t>(i - at);
  return -1;
}

} // namespace

int32_t ReadDesc(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList* hints) {
  const RawTag raw(data, size);
  if (!HasType(raw, "desc")) return -1;
  RecordLayout layout(out, size);
  return LayoutDesc(raw, 0, size, layout, hints, nullptr);
}

int32_t ReadMluc(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "mluc")) return -1;
  RecordLayout layout(out, size);
  return LayoutMluc(raw, 0, size, layout, nullptr);
}

int32_t ReadText(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "text")) return -1;
  RecordLayout layout(out, size);
  auto* r = PlaceHead<IccXyzRecord>(layout, raw);
  auto* bytes = layout.Take<uint8_t>(size - 8);
  if (r != nullptr) {
    r->count = size - 8;
    raw.CopyTo(bytes, 8, size - 8);
  }
  return layout.Result();
}

int32_t ReadClrt(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "clrt") || !raw.Has(0, 12)) return -1;
  const uint64_t count = raw.U32(8);
  if (count > (raw.Size() - 12) / 38) return -1;
  RecordLayout layout(out, size);
  auto* r = PlaceHead<IccXyzRecord>(layout, raw);
  auto* entries = layout.Take<ClrtEntry>(count);
  if (r != nullptr) {
    r->count = static_cast<uint32_t>(count);
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t at = 12 + 38 * i;
      std::memcpy(entries[i].name, raw.At(at), 32);
      for (int k = 0; k < 3; ++k) entries[i].pcs[k] = raw.U16(at + 32 + 2 * static_cast<uint64_t>(k));
    }
  }
  return layout.Result();
}

int32_t ReadNcl2(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "ncl2") || !raw.Has(0, 84)) return -1;
  const uint64_t count = raw.U32(12), k = raw.U32(16);
  if (k > (raw.Size() - 84) / 2) return -1;
  const uint64_t each = 38 + 2 * k;
  if (count > (raw.Size() - 84) / each) return -1;
  RecordLayout layout(out, size);
  auto* r = PlaceHead<Ncl2Record>(layout, raw);
  auto* colours = layout.Take<const uint8_t*>(count);
  if (r != nullptr) {
    r->vendorFlag = raw.U32(8);
    r->count = static_cast<uint32_t>(count);
    r->deviceCount = static_cast<uint32_t>(k);
    std::memcpy(r->prefix, raw.At(20), 32);
    std::memcpy(r->suffix, raw.At(52), 32);
    r->colours = colours;
  }
  for (uint64_t i = 0; i < count; ++i) {
    if (layout.Failed()) return -1;
    const uint64_t at = 84 + i * each;
    layout.Align(2);
    uint8_t* c = layout.Take<uint8_t>(32);
    auto* values = layout.Take<uint16_t>(3 + k);
    if (c != nullptr) {
      colours[i] = c;
      std::memcpy(c, raw.At(at), 32);
      for (uint64_t v = 0; v < 3 + k; ++v) values[v] = raw.U16(at + 32 + 2 * v);
    }
  }
  return layout.Result();
}

int32_t ReadNcol(const IccHeaderRecord& header, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "ncol") || !raw.Has(0, 16)) return -1;
  const uint64_t count = raw.U32(12);
  int32_t channels = IccChannelsOfSpaceCode(IccSpaceCode(header.colorSpace));
  if (channels == 0) channels = 3;
  const int64_t prefix = TerminatedLength(raw, 16);
  if (prefix < 0) return -1;
  const uint64_t suffixAt = 16 + static_cast<uint64_t>(prefix) + 1;
  const int64_t suffix = TerminatedLength(raw, suffixAt);
  if (suffix < 0) return -1;
  uint64_t at = suffixAt + static_cast<uint64_t>(suffix) + 1;
  if (count > raw.Size()) return -1; // every colour needs at least one byte
  RecordLayout layout(out, size);
  auto* r = PlaceHead<NcolRecord>(layout, raw);
  auto* colours = layout.Take<const void*>(2 * count);
  char* p = TakeText(layout, raw, 16, static_cast<uint64_t>(prefix));
  char* s = TakeText(layout, raw, suffixAt, static_cast<uint64_t>(suffix));
  if (r != nullptr) {
    r->vendorFlag = raw.U32(8);
    r->count = static_cast<uint32_t>(count);
    r->prefix = p;
    r->suffix = s;
    r->colours = colours;
  }
  for (uint64_t i = 0; i < count; ++i) {
    if (layout.Failed()) return -1;
    const int64_t name = TerminatedLength(raw, at);
    if (name < 0) return -1;
    const uint64_t coords = at + static_cast<uint64_t>(name) + 1;
    if (!raw.Has(coords, 2 * static_cast<uint64_t>(channels))) return -1;
    char* n = TakeText(layout, raw, at, static_cast<uint64_t>(name));
    auto* values = layout.Take<uint16_t>(static_cast<uint64_t>(channels));
    if (n != nullptr) {
      colours[2 * i] = n;
      colours[2 * i + 1] = values;
      for (int32_t c = 0; c < channels; ++c) values[c] = raw.U16(coords + 2 * static_cast<uint64_t>(c));
    }
    at = coords + 2 * static_cast<uint64_t>(channels);
  }
  return layout.Result();
}

int32_t ReadCrdi(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "crdi") || !raw.Has(0, 12)) return -1;
  const uint64_t nameLength = raw.U32(8);
  if (!raw.Has(12, nameLength)) return -1;
  uint64_t at = 12 + nameLength;
  RecordLayout layout(out, size);
  auto* r = PlaceHead<CrdiRecord>(layout, raw);
  char* name = TakeText(layout, raw, 12, nameLength);
  if (r != nullptr) {
    r->nameLength = static_cast<uint32_t>(nameLength);
    r->name = name;
  }
  for (int i = 0; i < 4; ++i) {
    if (!raw.Has(at, 4)) return -1;
    const uint64_t n = raw.U32(at);
    if (!raw.Has(at + 4, n)) return -1;
    auto* length = layout.Take<uint32_t>();
    auto* bytes = layout.Take<uint8_t>(n);
    if (length != nullptr) {
      *length = static_cast<uint32_t>(n);
      std::memcpy(bytes, raw.At(at + 4), n);
      r->crdNames[i] = reinterpret_cast<const uint8_t*>(length);
    }
    at += 4 + n;
  }
  return layout.Result();
}

int32_t ReadBfd(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "bfd ") || !raw.Has(0, 12)) return -1;
  const uint64_t ucr = raw.U32(8);
  if (ucr > (raw.Size() - 12) / 2) return -1;
  const uint64_t bgAt = 12 + 2 * ucr;
  if (!raw.Has(bgAt, 4)) return -1;
  const uint64_t bg = raw.U32(bgAt);
  if (bg > (raw.Size() - bgAt - 4) / 2) return -1;
  const uint64_t textAt = bgAt + 4 + 2 * bg;
  uint64_t textLength = raw.Size() - textAt;
  while (textLength > 0 && raw.U8(textAt + textLength - 1) == 0) --textLength;
  RecordLayout layout(out, size);
  auto* r = PlaceHead<BfdRecord>(layout, raw);
  auto* u = layout.Take<uint16_t>(ucr);
  auto* b = layout.Take<uint16_t>(bg);
  char* text = TakeText(layout, raw, textAt, textLength);
  if (r != nullptr) {
    r->ucrCount = static_cast<uint32_t>(ucr);
    r->bgCount = static_cast<uint32_t>(bg);
    r->ucr = u;
    r->bg = b;
    r->text = text;
    for (uint64_t i = 0; i < ucr; ++i) u[i] = raw.U16(12 + 2 * i);
    for (uint64_t i = 0; i < bg; ++i) b[i] = raw.U16(bgAt + 4 + 2 * i);
  }
  return layout.Result();
}

int32_t ReadPseq(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "pseq") || !raw.Has(0, 12)) return -1;
  const uint64_t count = raw.U32(8);
  if (count > (raw.Size() - 12) / 20) return -1;
  RecordLayout layout(out, size);
  auto* r = PlaceHead<PseqRecord>(layout, raw);
  auto* entries = layout.Take<const PseqEntry*>(count);
  if (r != nullptr) {
    r->count = static_cast<uint32_t>(count);
    r->entries = entries;
  }
  uint64_t at = 12;
  for (uint64_t i = 0; i < count; ++i) {
    if (layout.Failed()) return -1;
    if (!raw.Has(at, 20)) return -1;
    auto* e = layout.Take<PseqEntry>();
    if (e != nullptr) {
      entries[i] = e;
      e->manufacturer = raw.U32(at);
      e->model = raw.U32(at + 4);
      std::memcpy(e->attributes, raw.At(at + 8), 8);
      e->technology = raw.U32(at + 16);
    }
    at += 20;
    for (int t = 0; t < 2; ++t) {
      if (!raw.Has(at, 12)) return -1;
      layout.Align(8);
      auto* text = reinterpret_cast<const IccTypeHead*>(layout.Here());
      uint64_t bytes = 0;
      int32_t got = -1;
      if (std::memcmp(raw.At(at), "desc", 4) == 0) got = LayoutDesc(raw, at, raw.Size(), layout, nullptr, &bytes);
      else if (std::memcmp(raw.At(at), "mluc", 4) == 0) got = LayoutMluc(raw, at, raw.Size(), layout, &bytes);
      if (got < 0) return -1;
      if (e != nullptr) (t == 0 ? e->manufacturerText : e->modelText) = text;
      at += bytes;
    }
  }
  return layout.Result();
}

} // namespace detail
} // namespace icc
