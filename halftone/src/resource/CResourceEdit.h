#pragma once
// Replacement items over the resource file: ids listed in the print mode's replacement table are
// read from that table's file only (never from the resource file, even when the read fails);
// every other id falls back to the resource file.
#include "resource/CResourceBase.h"
#include "resource/ResourceTableLoader.h"

namespace halftone {

class CResourceEdit : public ResourceSource {
public:
  explicit CResourceEdit(int32_t tableNumber) : tableNumber_(tableNumber) {}
  TrovResult Open(const char* path, const char* folder) override;
  uint8_t* Read(int32_t tag, int32_t id, uint32_t* size) override;
  TrovResult GetSize(int32_t id, uint32_t* size) override;
  // Both files' images with the ids the table lists: what decides every read's answer.
  std::shared_ptr<const void> Identity() override;

  const ResourceTableLoader& Table() const { return table_; }
  CResourceBase& Base() { return base_; }

private:
  CResourceBase base_;
  ResourceTableLoader table_;
  const char* folder_ = nullptr;
  TdffImageHold tableImage_;
  int32_t tableNumber_;
};

} // namespace halftone
