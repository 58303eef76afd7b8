#include "testkit/EngineCallbacks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "resfile/TdffFile.h"
#include "resfile/TdffFormat.h"

namespace testkit {
namespace {

std::atomic<int> liveBlocks{0};
// The host whose alloc counter applies; tests create one host at a time when they inject failures.
thread_local EngineResourceHost* allocHost = nullptr;

void FreeBlock(void* p) {
  if (p == nullptr) return;
  --liveBlocks;
  std::free(p);
}
void* Memcpy(void* d, const void* s, int32_t n) {
  if (d != nullptr && s != nullptr && n > 0) std::memcpy(d, s, static_cast<size_t>(n));
  return d;
}
void* Memset(void* d, int32_t v, uint32_t n) {
  if (d != nullptr && n != 0) std::memset(d, v, n);
  return d;
}
int32_t Memcmp(const void* a, const void* b, int32_t n) { return n > 0 ? std::memcmp(a, b, static_cast<size_t>(n)) : 0; }
char* Strcpy(char* d, const char* s) { return d != nullptr && s != nullptr ? std::strcpy(d, s) : nullptr; }
int32_t Strcmp(const char* a, const char* b) {
  const int r = std::strcmp(a, b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}
int32_t Strncmp(const char* a, const char* b, int32_t n) { return n > 0 ? std::strncmp(a, b, static_cast<size_t>(n)) : 0; }
int32_t Strlen(const char* s) { return s != nullptr ? static_cast<int32_t>(std::strlen(s)) : 0; }
int32_t Atoi(const char* s) { return std::atoi(s); }

} // namespace

EngineResourceHost::EngineResourceHost() { allocHost = this; }
EngineResourceHost::~EngineResourceHost() {
  if (allocHost == this) allocHost = nullptr;
}

void* EngineResourceHost::Alloc(int32_t count, int32_t size, void*) {
  if (size < 1 || count < 0) return nullptr;
  if (allocHost != nullptr && allocHost->failAfter_ >= 0 && allocHost->allocCalls_++ >= allocHost->failAfter_)
    return nullptr;
  void* p = std::calloc(static_cast<size_t>(count), static_cast<size_t>(size));
  if (p != nullptr) ++liveBlocks;
  return p;
}

int EngineResourceHost::LiveBlocks() { return liveBlocks.load(); }

bool EngineResourceHost::UseTdffFile(const std::string& path) {
  tdff_ = std::make_unique<TdffFile>();
  return tdff_->Open(path.c_str(), kTdffOpenTree) == 0;
}

const uint8_t* EngineResourceHost::Read(void* context, uint32_t* size, uint32_t id, uint32_t) {
  auto* host = static_cast<EngineResourceHost*>(context);
  std::vector<uint8_t> bytes;
  if (host->tdff_) {
    const int32_t path[] = {kEngineResourceTag, static_cast<int32_t>(id), -1};
    int32_t type = 0, count = 0;
    host->tdff_->Document()->GetItemData(path, &type, &count, nullptr, 0, nullptr);
    if (count <= 0) return nullptr;
    bytes.resize(static_cast<size_t>(count));
    if (host->tdff_->Document()->GetItemData(path, &type, &count, bytes.data(), count, nullptr) != 0) return nullptr;
  } else {
    auto it = host->items_.find(id);
    if (it == host->items_.end()) return nullptr;
    bytes = it->second;
  }
  ++host->reads_[id];
  ++host->outstandingReads_;
  *size = static_cast<uint32_t>(bytes.size());
  if (bytes.empty()) bytes.push_back(0); // a distinct pointer even for an empty item
  const uint8_t* p = bytes.data();
  host->lent_[p] = std::move(bytes);
  return p;
}

void EngineResourceHost::Release(void* context, const uint8_t* bytes) {
  auto* host = static_cast<EngineResourceHost*>(context);
  if (host->lent_.erase(bytes) == 1) --host->outstandingReads_;
}

halftone::EngineCallbackSet EngineResourceHost::Callbacks() {
  return halftone::EngineCallbackSet{&Alloc,  &FreeBlock, &Read,    &Release, this,    &Memcpy, &Memset,
                                     &Memcmp, &Strcpy,    &Strcmp,  &Strncmp, &Strlen, &Atoi};
}

int EngineResourceHost::ReadsOf(uint32_t id) const {
  auto it = reads_.find(id);
  return it == reads_.end() ? 0 : it->second;
}
int EngineResourceHost::TotalReads() const {
  int n = 0;
  for (const auto& [id, count] : reads_) n += count;
  return n;
}
int EngineResourceHost::MaxReadsOfOneId() const {
  int n = 0;
  for (const auto& [id, count] : reads_) n = std::max(n, count);
  return n;
}

} // namespace testkit
