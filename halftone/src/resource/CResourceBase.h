#pragma once
// The halftone resource file as a resource source.
#include "resource/ResourceSource.h"
#include "resource/TdffImageCache.h"

namespace halftone {

class CResourceBase : public ResourceSource {
public:
  TrovResult Open(const char* path, const char* folder) override;
  uint8_t* Read(int32_t tag, int32_t id, uint32_t* size) override;
  TrovResult GetSize(int32_t id, uint32_t* size) override;
  // The shared image of the file's bytes now: every item a read answers until the next identity
  // query comes from it.
  std::shared_ptr<const void> Identity() override;

  const char* Path() const { return path_; }

private:
  const char* path_ = nullptr; // the controller's buffer, not owned
  TdffImageHold image_;
};

} // namespace halftone
