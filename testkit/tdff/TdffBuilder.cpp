#include "testkit/TdffBuilder.h"

#include <cstdio>
#include <stdexcept>

#include "resfile/TdffItem.h"

namespace testkit {

namespace {

std::string Describe(const TdffKey& key) {
  std::string text = "{";
  for (int32_t tag : key) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X,", static_cast<unsigned>(tag));
    text += hex;
  }
  return text + "}";
}

void Require(TdffResult code, const char* what, const TdffKey& key) {
  if (code == TDFF_OK) return;
  throw std::runtime_error(std::string("TdffBuilder: ") + what + " " + Describe(key) + ": " + TdffErrorName(code));
}

} // namespace

std::vector<int32_t> TdffPath(const TdffKey& key) {
  std::vector<int32_t> path(key);
  path.push_back(kTdffEndOfPath);
  return path;
}

TdffBuilder::TdffBuilder() : file_(std::make_unique<TdffFile>()) {
  // An empty image gives the tree to fill.
  const uint8_t empty[32] = {'T', 'D', 'F', 'F', 0x22, 0x22, 0, 1, 28};
  Require(file_->OpenMemory(empty, sizeof empty, kTdffOpenTree), "open", {});
}

TdffBuilder& TdffBuilder::Set(const TdffKey& key, int32_t elementType, int32_t count, const void* data) {
  Require(file_->SetItemData(TdffPath(key).data(), elementType, count, data), "set", key);
  return *this;
}

TdffBuilder& TdffBuilder::Int32s(const TdffKey& key, const std::vector<int32_t>& values, int32_t elementType) {
  return Set(key, elementType, static_cast<int32_t>(values.size()), values.data());
}

TdffBuilder& TdffBuilder::Int16s(const TdffKey& key, const std::vector<int16_t>& values, int32_t elementType) {
  return Set(key, elementType, static_cast<int32_t>(values.size()), values.data());
}

TdffBuilder& TdffBuilder::Int64s(const TdffKey& key, const std::vector<int64_t>& values, int32_t elementType) {
  return Set(key, elementType, static_cast<int32_t>(values.size()), values.data());
}

TdffBuilder& TdffBuilder::Reals(const TdffKey& key, const std::vector<double>& values) {
  return Set(key, kTdffReal, static_cast<int32_t>(values.size()), values.data());
}

TdffBuilder& TdffBuilder::Bytes(const TdffKey& key, const std::vector<uint8_t>& values, int32_t elementType) {
  return Set(key, elementType, static_cast<int32_t>(values.size()), values.data());
}

TdffBuilder& TdffBuilder::String(const TdffKey& key, std::string_view text) {
  std::string terminated(text);
  return Set(key, kTdffString, static_cast<int32_t>(terminated.size() + 1), terminated.c_str());
}

TdffBuilder& TdffBuilder::Directory(const TdffKey& key) {
  if (key.empty()) throw std::runtime_error("TdffBuilder: a directory needs a tag");
  std::unique_ptr<TdffItem> directory = TdffItem::Create(key.back(), kTdffDirectory);
  TdffKey parent(key.begin(), key.end() - 1);
  Require(file_->Document()->PutItem(TdffPath(parent).data(), directory.get()), "directory", key);
  return *this;
}

std::vector<uint8_t> TdffBuilder::Image(uint16_t byteOrderMark) {
  uint32_t size = 0;
  TdffResult first = file_->SaveToMemory(nullptr, 0, &size, byteOrderMark);
  if (first != TDFF_ERR_INSUFFICENT_BUFFER) Require(first, "size", {});
  std::vector<uint8_t> image(size, 0);
  Require(file_->SaveToMemory(image.data(), size, &size, byteOrderMark), "save", {});
  return image;
}

void TdffBuilder::Save(const std::string& path, uint16_t byteOrderMark) {
  Require(file_->Save(path.c_str(), byteOrderMark), "save", {});
}

} // namespace testkit
