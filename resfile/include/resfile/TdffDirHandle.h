#pragma once
// An opaque, pointer-sized handle of one directory, filled by a document's GetDirectory and
// accepted by the same document's queries as the directory to start in. The empty handle (and a
// null handle pointer) names the root. The tree keeps the nested tree in it, the direct reader the
// directory's absolute position; a handle is valid only with the document that filled it, and for
// the tree only while that directory exists.
#include <cstdint>

class TdffTree;

class TdffDirHandle {
public:
  TdffDirHandle() = default;

  bool IsEmpty() const { return raw_ == 0; }
  void Reset() { raw_ = 0; }

  static TdffDirHandle OfTree(TdffTree* tree) { return TdffDirHandle(reinterpret_cast<uintptr_t>(tree)); }
  static TdffDirHandle OfPosition(uint32_t position) { return TdffDirHandle(position); }
  TdffTree* Tree() const { return reinterpret_cast<TdffTree*>(raw_); }
  uint32_t Position() const { return static_cast<uint32_t>(raw_); }

private:
  explicit TdffDirHandle(uintptr_t raw) : raw_(raw) {}
  uintptr_t raw_ = 0;
};

static_assert(sizeof(TdffDirHandle) == sizeof(void*));
