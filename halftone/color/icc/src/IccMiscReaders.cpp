// The remaining fixed and counted types: chrm, clro, data, dtim, devs, meas, rcs2, scrn, sig,
// ui08/ui16/ui32/ui64, view, and the private grdi and wqbk types.
#include "IccRecordLayout.h"
#include "IccTagReaders.h"

namespace icc {
namespace detail {
namespace {

struct ChrmRecord {
  IccTypeHead head;
  uint16_t channels;
  int32_t colorantType;
  // channels x {x, y} fixed follow
};

struct CountedRecord {
  IccTypeHead head;
  uint32_t count;
};

struct DataRecord {
  IccTypeHead head;
  uint32_t flag, count;
};

struct MeasRecord {
  IccTypeHead head;
  uint32_t observer;
  IccFixed backing[3];
  uint32_t geometry;
  uint32_t flare;
  uint32_t illuminant;
};

struct ScrnChannel {
  IccFixed frequency, angle;
  uint32_t spotShape;
};

struct ScrnRecord {
  IccTypeHead head;
  uint32_t flags, channels;
};

struct ViewRecord {
  IccTypeHead head;
  IccFixed illuminant[3], surround[3];
  uint8_t illuminantType[4];
};

struct DevsSetting {
  uint32_t signature, valueSize, valueCount;
  const uint8_t* values;
};
struct DevsCombination {
  uint32_t settingCount;
  const DevsSetting** settings;
};
struct DevsPlatform {
  uint32_t signature, size, combinationCount;
  const DevsCombination** combinations;
};
struct DevsRecord {
  IccTypeHead head;
  uint32_t platformCount;
  const DevsPlatform** platforms;
};

struct Rcs2Point {
  uint16_t device;
  IccFixed measurement;
};
struct Rcs2Type {
  uint32_t signature;
  const uint32_t* pointCounts;
  const IccFixed* xyz; // channels x 3
  const Rcs2Point** points;
};
struct Rcs2Record {
  IccTypeHead head;
  uint16_t channels, typeCount;
  const Rcs2Type** types;
};

template <class T> int32_t UnsignedArray(const char* sig, const uint8_t* data, uint32_t size, void* out) {
  const RawTag raw(data, size);
  if (!HasType(raw, sig)) return -1;
  const uint64_t count = (raw.Size() - 8) / sizeof(T);
  RecordLayout layout(out, size);
  auto* r = PlaceHead<CountedRecord>(layout, raw);
  auto* values = layout.Take<T>(count);
  if (r != nullptr) {
    r->count = static_cast<uint32_t>(count);
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t at = 8 + i * sizeof(T);
      if constexpr (sizeof(T) == 1) values[i] = raw.U8(at);
      else if constexpr (sizeof(T) == 2) values[i] = raw.U16(at);
      else if constexpr (sizeof(T) == 4) values[i] = raw.U32(at);
      else values[i] = raw.U64(at);
    }
  }
  return layout.Result();
}

} // namespace

int32_t ReadChrm(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "chrm") || !raw.Has(0, 12)) return -1;
  const uint64_t channels = raw.U16(8);
  if (channels > (raw.Size() - 12) / 8) return -1;
  RecordLayout layout(out, size);
  auto* r = PlaceHead<ChrmRecord>(layout, raw);
  auto* xy = layout.Take<IccFixed>(2 * channels);
  if (r != nullptr) {
    r->channels = static_cast<uint16_t>(channels);
    r->colorantType = raw.U16(10);
    for (uint64_t i = 0; i < 2 * channels; ++i) xy[i] = raw.Fixed(12 + 4 * i);
  }
  return layout.Result();
}

int32_t ReadClro(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "clro") || !raw.Has(0, 12)) return -1;
  const uint64_t count = raw.U32(8);
  if (!raw.Has(12, count)) return -1;
  RecordLayout layout(out, size);
  auto* r = PlaceHead<CountedRecord>(layout, raw);
  auto* bytes = layout.Take<uint8_t>(count);
  if (r != nullptr) {
    r->count = static_cast<uint32_t>(count);
    raw.CopyTo(bytes, 12, count);
  }
  return layout.Result();
}

int32_t ReadData(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "data") || !raw.Has(0, 12)) return -1;
  RecordLayout layout(out, size);
  auto* r = PlaceHead<DataRecord>(layout, raw);
  auto* bytes = layout.Take<uint8_t>(size - 12);
  if (r != nullptr) {
    r->flag = raw.U32(8);
    r->count = size - 12;
    raw.CopyTo(bytes, 12, size - 12);
  }
  return layout.Result();
}

int32_t ReadDtim(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "dtim") || !raw.Has(0, 20)) return -1;
  RecordLayout layout(out, size);
  PlaceHead<IccTypeHead>(layout, raw);
  auto* date = layout.Take<uint16_t>(6);
  if (date != nullptr)
    for (int i = 0; i < 6; ++i) date[i] = raw.U16(8 + 2 * static_cast<uint64_t>(i));
  return layout.Result();
}

int32_t ReadDevs(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "devs") || !raw.Has(0, 12)) return -1;
  const uint64_t platforms = raw.U32(8);
  if (platforms > (raw.Size() - 12) / 12) return -1;
  RecordLayout layout(out, size);
  auto* r = PlaceHead<DevsRecord>(layout, raw);
  auto* pa = layout.Take<const DevsPlatform*>(platforms);
  if (r != nullptr) {
    r->platformCount = static_cast<uint32_t>(platforms);
    r->platforms = pa;
  }
  uint64_t at = 12;
  for (uint64_t p = 0; p < platforms; ++p) {
    if (layout.Failed()) return -1;
    if (!raw.Has(at, 12)) return -1;
    const uint64_t combos = raw.U32(at + 8);
    if (combos > (raw.Size() - at - 12) / 4) return -1;
    auto* plat = layout.Take<DevsPlatform>();
    auto* ca = layout.Take<const DevsCombination*>(combos);
    if (plat != nullptr) {
      pa[p] = plat;
      *plat = {raw.U32(at), raw.U32(at + 4), static_cast<uint32_t>(combos), ca};
    }
    at += 12;
    for (uint64_t c = 0; c < combos; ++c) {
      if (layout.Failed()) return -1;
      if (!raw.Has(at, 4)) return -1;
      const uint64_t settings = raw.U32(at);
      if (settings > (raw.Size() - at - 4) / 12) return -1;
      auto* combo = layout.Take<DevsCombination>();
      auto* sa = layout.Take<const DevsSetting*>(settings);
      if (combo != nullptr) {
        ca[c] = combo;
        *combo = {static_cast<uint32_t>(settings), sa};
      }
      at += 4;
      for (uint64_t s = 0; s < settings; ++s) {
        if (layout.Failed()) return -1;
        if (!raw.Has(at, 12)) return -1;
        const uint64_t valueSize = raw.U32(at + 4), valueCount = raw.U32(at + 8);
        const uint64_t room = raw.Size() - at - 12;
        if (valueSize != 0 && valueCount > room / valueSize) return -1;
        const uint64_t bytes = valueSize * valueCount;
        auto* setting = layout.Take<DevsSetting>();
        auto* values = layout.Take<uint8_t>(bytes);
        if (setting != nullptr) {
          sa[s] = setting;
          *setting = {raw.U32(at), static_cast<uint32_t>(valueSize), static_cast<uint32_t>(valueCount), values};
          std::memcpy(values, raw.At(at + 12), bytes);
        }
        at += 12 + bytes;
      }
    }
  }
  return layout.Result();
}

int32_t ReadMeas(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "meas") || !raw.Has(0, 36)) return -1;
  RecordLayout layout(out, size);
  auto* r = PlaceHead<MeasRecord>(layout, raw);
  if (r != nullptr) {
    r->observer = raw.U32(8);
    for (int i = 0; i < 3; ++i) r->backing[i] = raw.Fixed(12 + 4 * static_cast<uint64_t>(i));
    r->geometry = raw.U32(24);
    r->flare = raw.U32(28);
    r->illuminant = raw.U32(32);
  }
  return layout.Result();
}

int32_t ReadRcs2(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "rcs2") || !raw.Has(0, 12)) return -1;
  const uint64_t channels = raw.U16(8), types = raw.U16(10);
  if (!raw.Has(12, 4 * types)) return -1;
  RecordLayout layout(out, size);
  auto* r = PlaceHead<Rcs2Record>(layout, raw);
  auto* ta = layout.Take<const Rcs2Type*>(types);
  if (r != nullptr) {
    r->channels = static_cast<uint16_t>(channels);
    r->typeCount = static_cast<uint16_t>(types);
    r->types = ta;
  }
  for (uint64_t t = 0; t < types; ++t) {
    if (layout.Failed()) return -1;
    const uint64_t at = raw.U32(12 + 4 * t);
    if (!raw.Has(at, 4 + 16 * channels)) return -1;
    uint64_t pointsAt = at + 4 + 16 * channels;
    auto* type = layout.Take<Rcs2Type>();
    auto* counts = layout.Take<uint32_t>(channels);
    auto* xyz = layout.Take<IccFixed>(3 * channels);
    auto* pp = layout.Take<const Rcs2Point*>(channels);
    if (type != nullptr) {
      ta[t] = type;
      *type = {raw.U32(at), counts, xyz, pp};
      for (uint64_t i = 0; i < 3 * channels; ++i) xyz[i] = raw.Fixed(at + 4 + 4 * channels + 4 * i);
    }
    for (uint64_t c = 0; c < channels; ++c) {
      const uint64_t n = raw.U32(at + 4 + 4 * c);
      if (n > (raw.Size() - pointsAt) / 8) return -1;
      auto* points = layout.Take<Rcs2Point>(n);
      if (type != nullptr) {
        counts[c] = static_cast<uint32_t>(n);
        pp[c] = points;
        for (uint64_t i = 0; i < n; ++i) points[i] = {raw.U16(pointsAt + 8 * i), raw.Fixed(pointsAt + 8 * i + 4)};
      }
      pointsAt += 8 * n;
    }
  }
  return layout.Result();
}

int32_t ReadScrn(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "scrn") || !raw.Has(0, 16)) return -1;
  const uint64_t channels = raw.U32(12);
  if (channels > (raw.Size() - 16) / 12) return -1;
  RecordLayout layout(out, size);
  auto* r = PlaceHead<ScrnRecord>(layout, raw);
  auto* ch = layout.Take<ScrnChannel>(channels);
  if (r != nullptr) {
    r->flags = raw.U32(8);
    r->channels = static_cast<uint32_t>(channels);
    for (uint64_t i = 0; i < channels; ++i) ch[i] = {raw.Fixed(16 + 12 * i), raw.Fixed(20 + 12 * i), raw.U32(24 + 12 * i)};
  }
  return layout.Result();
}

int32_t ReadSig(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "sig ") || !raw.Has(0, 12)) return -1;
  RecordLayout layout(out, size);
  PlaceHead<IccTypeHead>(layout, raw);
  auto* sig = layout.Take<char>(4);
  if (sig != nullptr) std::memcpy(sig, raw.At(8), 4);
  return layout.Result();
}

int32_t ReadUi08(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  return UnsignedArray<uint8_t>("ui08", data, size, out);
}
int32_t ReadUi16(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  return UnsignedArray<uint16_t>("ui16", data, size, out);
}
int32_t ReadUi32(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  return UnsignedArray<uint32_t>("ui32", data, size, out);
}
int32_t ReadUi64(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  return UnsignedArray<uint64_t>("ui64", data, size, out);
}

int32_t ReadView(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "view") || !raw.Has(0, 36)) return -1;
  RecordLayout layout(out, size);
  auto* r = PlaceHead<ViewRecord>(layout, raw);
  if (r != nullptr) {
    for (int i = 0; i < 3; ++i) {
      r->illuminant[i] = raw.Fixed(8 + 4 * static_cast<uint64_t>(i));
      r->surround[i] = raw.Fixed(20 + 4 * static_cast<uint64_t>(i));
    }
    std::memcpy(r->illuminantType, raw.At(32), 4);
  }
  return layout.Result();
}

// grdi: two half-words, a value count and the big-endian values.
int32_t ReadGrdi(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "grdi") || !raw.Has(0, 14)) return -1;
  const uint64_t count = raw.U16(12);
  if (!raw.Has(14, 2 * count)) return -1;
  RecordLayout layout(out, size);
  auto* r = PlaceHead<IccGrdiRecord>(layout, raw);
  auto* values = layout.Take<uint16_t>(count);
  if (r != nullptr) {
    r->first = raw.U16(8);
    r->second = raw.U16(10);
    r->count = static_cast<uint16_t>(count);
    r->values = values;
    for (uint64_t i = 0; i < count; ++i) values[i] = raw.U16(14 + 2 * i);
  }
  return layout.Result();
}

int32_t ReadWqbk(const IccHeaderRecord&, const uint8_t* data, uint32_t size, void* out, IccHintList*) {
  const RawTag raw(data, size);
  if (!HasType(raw, "wqbk") || !raw.Has(0, 104)) return -1;
  RecordLayout layout(out, size);
  auto* r = PlaceHead<IccWqbkRecord>(layout, raw);
  if (r != nullptr)
    for (uint64_t t = 0; t < 8; ++t)
      for (uint64_t c = 0; c < 3; ++c) r->xyz[t][c] = raw.Fixed(8 + 12 * t + 4 * c);
  return layout.Result();
}

} // namespace detail
} // namespace icc
