#pragma once
// Converts blocks of 16 x ky high-resolution lines into kx x ky pass images of 16 lines each, on
// up to 16 workers that take lines from one shared counter and write disjoint pass lines.
#include <cstdint>
#include <memory>
#include <vector>

#include "PassConverter.h"
#include "PassOrder.h"

namespace pipeline {

namespace passcode {
inline constexpr int32_t kNullArgument = static_cast<int32_t>(0x80001002u);
inline constexpr int32_t kZeroSize = static_cast<int32_t>(0x80001003u);
inline constexpr int32_t kNoResolution = static_cast<int32_t>(0x80002001u);
inline constexpr int32_t kZeroExtent = static_cast<int32_t>(0x80002002u);
inline constexpr int32_t kNoMemory = static_cast<int32_t>(0x80003002u);
} // namespace passcode

inline constexpr int32_t kPassBlockLines = 16;
inline constexpr int32_t kMaxPassWorkers = 16;

struct PassRequest {
  int32_t xres = 0, yres = 0, width = 0, height = 0, inks = 0, bits = 0;
};

struct PassFormat {
  int32_t kx = 0, ky = 0, xres = 0, yres = 0, width = 0, height = 0;
};

class PassFormatter {
public:
  PassFormatter();
  ~PassFormatter();
  PassFormatter(const PassFormatter&) = delete;
  PassFormatter& operator=(const PassFormatter&) = delete;

  // A converter for 1 or 2 bits (null for other depths or without memory); the old one goes.
  PassConverter* SetBitDepth(int32_t bits);
  PassConverter* Converter() const { return converter_.get(); }
  int32_t QueryFormat(const PassRequest* request, PassFormat* out);
  // outBuffer is borrowed and must hold kx x ky passes of outLineBytes x 16 x inks bytes.
  int32_t Setup(const PassRequest* request, int32_t pixels, int32_t outLineBytes, int32_t workers, uint8_t* outBuffer,
                int64_t outSize);
  void Reset();
  bool IsSetUp() const { return outBuffer_ != nullptr; }

  // Lines [0, lines) of a block whose line a of ink i lies at source + a x lineStride + i x
  // inkStride, into the pass buffer. 0, the thread kit's code or TROV_ERR_INTERNAL.
  uint32_t ConvertBlock(const uint8_t* source, int32_t lines, int32_t lineStride, int64_t inkStride, int32_t workers);

  int32_t Kx() const { return kx_; }
  int32_t Ky() const { return ky_; }
  int32_t Workers() const { return static_cast<int32_t>(lineBuffers_.size()); }
  int64_t BytesPerPass() const { return bytesPerPass_; }

private:
  struct Shared;
  static uint32_t Worker(void* argument);
  uint32_t ConvertLine(int32_t line, uint8_t* buffer, const Shared& shared) const;

  std::unique_ptr<PassConverter> converter_;
  PassFactors (*factors_)(int32_t) = nullptr;
  int32_t (*order_)(int32_t, int32_t, int32_t) = nullptr;
  std::vector<std::vector<uint8_t>> lineBuffers_;
  int32_t bits_ = 0, pixels_ = 0, inks_ = 0, index_ = 0, kx_ = 0, ky_ = 0;
  int32_t copyBytes_ = 0;      // bytes of one input line that carry pixels
  int32_t blockLineBytes_ = 0; // input block layout: the copy rounded up to 4
  int32_t outLineBytes_ = 0;
  int64_t bytesPerPass_ = 0;
  uint8_t* outBuffer_ = nullptr;
  int64_t outSize_ = 0;
};

} // namespace pipeline
