#pragma once
// Splits one packed line into k phases (k = 1..4): phase p gets pixels p, p + k, p + 2k, ...
// at the same depth, most significant pixel first. Each output byte costs one lookup (k = 2) or
// two ORed lookups (k = 3, 4) in 64 KiB tables built once per page start, so the split stays a
// small multiple of a copy.
#include <cstdint>
#include <memory>

namespace pipeline {

class PassConverter {
public:
  static constexpr int kTableCount = 16;
  static constexpr int kTableSize = 65536;

  virtual ~PassConverter();
  PassConverter(const PassConverter&) = delete;
  PassConverter& operator=(const PassConverter&) = delete;

  int BitsPerPixel() const { return bits_; }
  // All three families of tables; run again at every page start that uses passes.
  void BuildTables();
  // Phase `phase` of a k-way split of `pixels` pixels at src into dst; other k do nothing.
  // Reads k x ceil(ceil(pixels / k) x bits / 8) bytes of src.
  void Convert(int k, int phase, const uint8_t* src, int32_t pixels, uint8_t* dst) const;
  // Bytes a phase of a k-way split of `pixels` pixels writes.
  int64_t PhaseBytes(int k, int32_t pixels) const;
  const uint8_t* Table(int index) const { return tables_.get() + static_cast<size_t>(index) * kTableSize; }

protected:
  // Throws std::bad_alloc when the tables cannot be had.
  explicit PassConverter(int bits);

  virtual void BuildTables2Way();
  virtual void BuildTables3Way();
  virtual void BuildTables4Way();
  // Table `index` maps a word to its bits under `mask`, taken from the top bit down and placed
  // from output bit 7 - shift down.
  virtual void FillTable(int index, uint16_t mask, int shift);
  virtual void Copy(const uint8_t* src, int32_t pixels, uint8_t* dst) const;
  virtual void Split2Way(int phase, const uint8_t* src, int32_t pixels, uint8_t* dst) const;
  virtual void Split3Way(int phase, const uint8_t* src, int32_t pixels, uint8_t* dst) const;
  virtual void Split4Way(int phase, const uint8_t* src, int32_t pixels, uint8_t* dst) const;

private:
  // The masks of phase p of a k-way split: first word (input bytes 0, 1), second word (bytes 2, 3).
  void BuildFamily(int k, int firstTable);
  uint16_t PhaseMask(int k, int phase, int word) const;

  int bits_;
  std::unique_ptr<uint8_t[]> tables_;
};

class PassConverter1Bit final : public PassConverter {
public:
  PassConverter1Bit() : PassConverter(1) {}
};

class PassConverter2Bit final : public PassConverter {
public:
  PassConverter2Bit() : PassConverter(2) {}
};

} // namespace pipeline
