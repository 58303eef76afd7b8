#pragma once
// The 8-bit walks' frames, steps and lookups are folded into every walk, whatever the compiler's
// budget: out of line, a step's block and state go through memory on every pair. SEP8_INLINE
// marks the functions, SEP8_STEP the walks' own step lambdas. Sanitizer builds leave the choice
// to the compiler, as the 16-bit walks do.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SEP8_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SEP8_SANITIZED 1
#endif
#endif
#ifdef SEP8_SANITIZED
#define SEP8_INLINE inline
#define SEP8_STEP
#else
#define SEP8_INLINE [[gnu::always_inline]] inline
#define SEP8_STEP __attribute__((always_inline))
#endif
