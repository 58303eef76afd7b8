#include "testkit/RecordingSpool.h"

namespace testkit {

int32_t RecordingSpool::Plain(void* self, const void* data, uint32_t size) {
  return static_cast<RecordingSpool*>(self)->Record(data, size, -1);
}

int32_t RecordingSpool::Extended(void* self, const void* data, uint32_t size, int32_t kind) {
  return static_cast<RecordingSpool*>(self)->Record(data, size, kind);
}

int32_t RecordingSpool::Record(const void* data, uint32_t size, int32_t kind) {
  size_t index = 0;
  {
    std::unique_lock<std::mutex> guard(lock_);
    if (++inside_ > 1) enteredTwice_ = true;
    index = entered_++;
    changed_.notify_all();
    changed_.wait(guard, [this] { return !gateClosed_; });
  }
  // Outside the lock, so that a second thread coming in meanwhile is seen.
  std::this_thread::yield();
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> copy(bytes, bytes + size);
  std::lock_guard<std::mutex> guard(lock_);
  blocks_.push_back(Block{std::move(copy), kind, std::this_thread::get_id()});
  const auto answer = answers_.find(index);
  --inside_;
  return answer != answers_.end() ? answer->second : 1;
}

void RecordingSpool::AnswerAt(size_t k, int32_t result) {
  std::lock_guard<std::mutex> guard(lock_);
  answers_[k] = result;
}

void RecordingSpool::CloseGate() {
  std::lock_guard<std::mutex> guard(lock_);
  gateClosed_ = true;
}

void RecordingSpool::OpenGate() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    gateClosed_ = false;
  }
  changed_.notify_all();
}

void RecordingSpool::WaitForCalls(size_t n) {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait(guard, [&] { return entered_ >= n; });
}

std::vector<RecordingSpool::Block> RecordingSpool::Blocks() const {
  std::lock_guard<std::mutex> guard(lock_);
  return blocks_;
}

size_t RecordingSpool::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return blocks_.size();
}

std::vector<uint8_t> RecordingSpool::Bytes() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<uint8_t> all;
  for (const Block& block : blocks_) all.insert(all.end(), block.bytes.begin(), block.bytes.end());
  return all;
}

bool RecordingSpool::EnteredTwice() const {
  std::lock_guard<std::mutex> guard(lock_);
  return enteredTwice_;
}

} // namespace testkit

namespace testkit {

void RecordingSpool::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  blocks_.clear();
  answers_.clear();
  entered_ = 0;
}

} // namespace testkit
