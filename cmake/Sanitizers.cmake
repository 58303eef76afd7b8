if(ASAN AND TSAN)
  message(FATAL_ERROR "ASAN and TSAN cannot be combined")
endif()
if(FUZZ AND TSAN)
  message(FATAL_ERROR "FUZZ and TSAN cannot be combined")
endif()
if(FUZZ)
  # The fuzz tree is an AddressSanitizer + UBSan tree that holds the harnesses too: its test
  # programs run on the same libraries the fuzzers do.
  set(ASAN ON)
endif()
if(ASAN OR TSAN)
  # Sanitized trees are for finding faults, not for speed: -O1 with line tables only builds in
  # about half the time of -O2 -g and still gives every frame its file and line.
  add_compile_options(-O1 -g1)
endif()
if(ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(FUZZ)
  # Libraries are instrumented for coverage (and the harnesses, in trov_add_fuzzer); only the
  # harnesses link the fuzzer's main. Test programs call the instrumented libraries through the
  # sanitizer runtime's empty coverage hooks.
  add_compile_options("$<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>>:-fsanitize=fuzzer-no-link>")
endif()
