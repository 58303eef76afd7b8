// Exported under C names so that tests can bind them with the platform loader.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t TestkitAdd(int32_t a, int32_t b) { return a + b; }
extern "C" __attribute__((visibility("default"))) const char* TestkitName() { return "testkit_boundlib"; }
