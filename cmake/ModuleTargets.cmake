# trov_add_tests(<module> SOURCES ... LIBS ...): the module's one test executable, labelled by module.
function(trov_add_tests module)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(target ${module}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  if(NOT TROV_TESTS)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  # The 32-bit tree lists its tests when ctest runs, not at build time, so that it still builds
  # on a machine whose kernel cannot run 32-bit programs.
  if(BUILD32)
    set(discovery_mode PRE_TEST)
  else()
    set(discovery_mode POST_BUILD)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE ${discovery_mode}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${module}
    DISCOVERY_TIMEOUT 60)
endfunction()

# trov_add_bench(<name> SOURCES ... LIBS ...): a Google Benchmark program under bench/.
function(trov_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TROV_BENCH OR FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# trov_add_fuzzer(<name> SOURCES ... LIBS ...): a libFuzzer harness under fuzz/ (FUZZ=ON only).
function(trov_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# trov_add_fuzz_seeds(<harness> SOURCES ... LIBS ...): the seed writer seeds_<harness> that the
# test script runs to fill the corpus folder of fuzz_<harness> (FUZZ=ON only).
function(trov_add_fuzz_seeds harness)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT FUZZ)
    return()
  endif()
  add_executable(seeds_${harness} ${ARG_SOURCES})
  target_link_libraries(seeds_${harness} PRIVATE ${ARG_LIBS})
  set_target_properties(seeds_${harness} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# trov_export_only(<target> <version-script>): a shared library that exports only its C functions.
function(trov_export_only target script)
  target_link_options(${target} PRIVATE "-Wl,--version-script=${script}")
  # Sanitizer runtimes are linked into the executables only, so a sanitized library has open symbols.
  if(NOT ASAN AND NOT TSAN AND NOT FUZZ)
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
