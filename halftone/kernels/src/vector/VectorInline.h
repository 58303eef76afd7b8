#pragma once
// The vector runs' helpers are folded into each run, whatever the compiler's budget: out of line,
// their lane vectors go through memory at every call. Sanitizer builds leave the choice to the
// compiler, as the scalar walks do (forced, their instrumented runs take long to build).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VECTOR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VECTOR_SANITIZED 1
#endif
#endif
#ifdef VECTOR_SANITIZED
#define VECTOR_INLINE inline
#define VECTOR_LAMBDA_INLINE
#else
#define VECTOR_INLINE [[gnu::always_inline]] inline
#define VECTOR_LAMBDA_INLINE __attribute__((always_inline))
#endif
