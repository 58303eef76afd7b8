#pragma once
// A spool function that records every call: the bytes, the data kind and the calling thread. It
// answers 1, or what a test set for the k-th block (0 to refuse, 2 to accept without 1), and
// notes when two threads are inside it at once. A closed gate holds every call until it opens.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace testkit {

class RecordingSpool {
public:
  struct Block {
    std::vector<uint8_t> bytes;
    int32_t kind = -1; // -1 for the plain form
    std::thread::id thread;
  };

  // The plain and the extended spool forms, with the recorder as user data.
  static int32_t Plain(void* self, const void* data, uint32_t size);
  static int32_t Extended(void* self, const void* data, uint32_t size, int32_t kind);

  // The block with index k (counted from 0 over all calls) gets this answer.
  void AnswerAt(size_t k, int32_t result);
  // Forgets the blocks and the answers; block indexes count from 0 again.
  void Reset();
  void CloseGate();
  void OpenGate();
  // Waits until at least n calls have entered.
  void WaitForCalls(size_t n);

  std::vector<Block> Blocks() const;
  size_t Count() const;
  // Every recorded byte in call order.
  std::vector<uint8_t> Bytes() const;
  bool EnteredTwice() const;

private:
  int32_t Record(const void* data, uint32_t size, int32_t kind);

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Block> blocks_;
  std::map<size_t, int32_t> answers_;
  size_t entered_ = 0;
  int inside_ = 0;
  bool enteredTwice_ = false;
  bool gateClosed_ = false;
};

} // namespace testkit
