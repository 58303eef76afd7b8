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
# Checking trees (the sanitized ones and the 32-bit one) are for finding faults, not for speed.
set(TROV_CHECK_TREE OFF)
if(ASAN OR TSAN OR BUILD32)
  set(TROV_CHECK_TREE ON)
endif()
if(ASAN OR TSAN)
  # -O1 with line tables only builds in about half the time of -O2 -g and still gives every frame
  # its file and line.
  add_compile_options(-O1 -g1)
endif()
if(BUILD32)
  # The 32-bit tree checks that the modules build and pass their tests with 32-bit pointers and
  # sizes: -O1 without debug information. SSE2 arithmetic, as on x86-64, instead of x87's extended
  # precision, so that a result rounds the same whatever the optimisation level of the code that
  # computes it (the tests' reference kernels against the libraries').
  add_compile_options(-O1 -g0 -msse2 -mfpmath=sse)
endif()
if(ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # clang's check of calls through function pointers of another type (GCC has none) still
    # finds a test spool function handed over as a band callback; off until that is mended.
    add_compile_options(-fno-sanitize=function)
  endif()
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

# trov_sources_at_tree_level(): in a checking tree, sources that ask for a higher optimisation
# level of their own (the kernel tables' -O3, for speed) build at the tree's -O1 too: there -O3
# takes several times as long on them and finds nothing that -O1 does not.
function(trov_sources_at_tree_level dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    if(NOT sources)
      continue()
    endif()
    foreach(src IN LISTS sources)
      get_source_file_property(options ${src} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      if(options MATCHES "(^|;)-O[2-3s]($|;)")
        list(FILTER options EXCLUDE REGEX "^-O[2-3s]$")
        set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${options}")
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    trov_sources_at_tree_level(${sub})
  endforeach()
endfunction()
