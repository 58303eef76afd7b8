#pragma once
// The control side of the stacked dotscreen64 stand-in: its call log and its failure settings,
// reached by dlsym from the test that loaded the same library.
#include <cstdint>

extern "C" {

struct StackedFakeCall {
  char name[40];
  uint64_t handle;
  int32_t conv;        // ht_conv_index of the instance
  int32_t stackIndex;  // ht_stack_index
  int32_t stackBase;   // ht_stack_base
  int32_t engine1;     // ht_engine1_enable
  int32_t engine2;     // ht_engine2_enable
  int32_t stackFlag;   // ht_stack_flag
  int32_t mode;        // ht_mode
  int32_t proper;      // cmm_subtype_proper
  int32_t dualEngine;  // ht_dual_engine
  int32_t args[4];     // per export: DoConvertColor/DoHalftone (height, yOffset, clip top, lines made)
};

typedef void StackedFakeResetFn();
typedef int32_t StackedFakeCountFn();
typedef int32_t StackedFakeGetFn(int32_t index, StackedFakeCall* out);
// The export answers result from its n-th call on (n counted from 1; 0: every call).
typedef void StackedFakeFailFn(const char* name, int32_t call, uint32_t result);
// Lines each base holds back after every conversion step (the next step or the flush gives them).
typedef void StackedFakeHoldFn(int32_t lines);
// The process line every instance reports (2 unless set).
typedef void StackedFakeProcessLineFn(int32_t lines);
// Lines the instance reports as not yet processed.
typedef void StackedFakePendingFn(void* handle, int32_t lines);
// The base instance converts no lines from then on.
typedef void StackedFakeDryFn(void* handle);
// Non-zero: the layers set their dots into the lines as they find them, as a kernel relying on
// clear lines does, instead of clearing each line first.
typedef void StackedFakeOrIntoLinesFn(int32_t on);
}
