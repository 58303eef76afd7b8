# Test sources compiled together, a few to a file: GoogleTest's headers cost more than most test
# files, so each unity file pays for them once. 0 or 1 compiles every source on its own.
set(TROV_UNITY_BATCH 8 CACHE STRING "Test sources per unity file (0 or 1: no unity files)")
# The ThreadSanitizer tree runs only the threaded tests (named *Thread* or *Concurren*); with this
# on, its test programs are built of the files that hold them and the helpers they use, as another
# GCC tree (the 32-bit one) compiles every test file for the warnings.
option(TROV_TSAN_THREADED_ONLY "ThreadSanitizer tree: test programs of their threaded tests only" OFF)

# trov_add_tests(<module> SOURCES ... LIBS ... [ENVIRONMENT VAR=value...]): the module's one test
# executable, labelled by module; ctest runs its tests with ENVIRONMENT set.
function(trov_add_tests module)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  set(target ${module}_tests)
  add_executable(${target} ${ARG_SOURCES})
  if(TSAN AND TROV_TSAN_THREADED_ONLY)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL trov_threaded_test_sources_only [[${target}]])")
  endif()
  if(TROV_UNITY_BATCH GREATER 1)
    # Grouped once the folder is read, so that sources it marks HEADER_FILE_ONLY stay out.
    set_property(TARGET ${target} PROPERTY TROV_UNITY_SOURCES ${ARG_SOURCES})
    cmake_language(EVAL CODE "cmake_language(DEFER CALL trov_unity_sources [[${target}]])")
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  # In the checking trees a test program's own sources build at -O0: they are set-up and
  # assertions, their unity files build in well under half the time, and the code they test keeps
  # its tree's level.
  if(TROV_CHECK_TREE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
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
  set(properties LABELS ${module})
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE ${discovery_mode}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${properties}
    DISCOVERY_TIMEOUT 60)
endfunction()

# Test files whose tests are none of them threaded leave the program; files without tests (fixtures,
# helpers) stay. The names are matched as ctest -R 'Thread|Concurren' matches them: suite, test or
# instantiation name.
function(trov_threaded_test_sources_only target)
  get_target_property(sources ${target} SOURCES)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.(cpp|cc)$")
      continue()
    endif()
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(STRINGS ${path} defined REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
    if(NOT defined)
      continue()
    endif()
    file(STRINGS ${path} threaded
      REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_TEST_SUITE_P)\\([^)]*(Thread|Concurren)")
    if(NOT threaded)
      # Unity files keep the batches of the full program and leave such files out of them, so
      # that no two files meet here that do not meet in every other tree.
      set_source_files_properties(${src} PROPERTIES TROV_NOT_THREADED ON)
      if(NOT TROV_UNITY_BATCH GREATER 1)
        set_source_files_properties(${src} PROPERTIES HEADER_FILE_ONLY ON)
      endif()
    endif()
  endforeach()
endfunction()

# The sources given to trov_add_tests, in unity files of TROV_UNITY_BATCH sources each. CMake's own
# unity files include sources by absolute path, which would make every clone's compiles differ for
# ccache; these include them relative to the unity file.
function(trov_unity_sources target)
  get_target_property(sources ${target} TROV_UNITY_SOURCES)
  set(members)
  foreach(src IN LISTS sources)
    get_source_file_property(header_only ${src} HEADER_FILE_ONLY)
    if(src MATCHES "/tests/.*\\.(cpp|cc)$" AND NOT header_only)
      list(APPEND members ${src})
    endif()
  endforeach()
  list(LENGTH members count)
  if(count LESS 2)
    foreach(src IN LISTS members)
      get_source_file_property(left_out ${src} TROV_NOT_THREADED)
      if(left_out)
        set_source_files_properties(${src} PROPERTIES HEADER_FILE_ONLY ON)
      endif()
    endforeach()
    return()
  endif()
  # Batches of even size, none above TROV_UNITY_BATCH.
  math(EXPR batches "(${count} + ${TROV_UNITY_BATCH} - 1) / ${TROV_UNITY_BATCH}")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
  set(unity_files)
  set(index 0)
  foreach(batch RANGE 1 ${batches})
    math(EXPR end "(${count} * ${batch} + ${batches} - 1) / ${batches}")
    # A file-scope using-directive reaches every file after it: such files go last.
    set(first)
    set(last)
    while(index LESS end)
      list(GET members ${index} src)
      math(EXPR index "${index} + 1")
      get_source_file_property(left_out ${src} TROV_NOT_THREADED)
      if(left_out)
        continue()
      endif()
      file(RELATIVE_PATH rel ${dir} ${src})
      file(STRINGS ${src} directives REGEX "^using namespace ")
      if(directives)
        string(APPEND last "#include \"${rel}\"\n")
      else()
        string(APPEND first "#include \"${rel}\"\n")
      endif()
    endwhile()
    if("${first}${last}" STREQUAL "")
      continue()
    endif()
    set(content "// Generated by trov_unity_sources: ${target}, part ${batch} of ${batches}.\n${first}${last}")
    file(CONFIGURE OUTPUT ${dir}/unity_${batch}.cpp CONTENT "${content}")
    list(APPEND unity_files ${dir}/unity_${batch}.cpp)
  endforeach()
  file(GLOB stale ${dir}/unity_*.cpp)
  list(REMOVE_ITEM stale ${unity_files})
  if(stale)
    file(REMOVE ${stale})
  endif()
  set_source_files_properties(${members} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${unity_files})
  # GCC takes the included files for headers and warns of their fixtures in anonymous namespaces.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# trov_built_paths(<target> <MACRO> <target-or-absolute-path> ...): defines each MACRO in <target>'s
# sources as the absolute path of a built file (a target's file or a path in the build tree), found
# when the program runs from a path relative to the program's folder. Compiled-in absolute paths
# would differ between clones, and no compile of such a source would come from the cache.
function(trov_built_paths target)
  set(args ${ARGN})
  list(LENGTH args count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "trov_built_paths(${target}): expected MACRO value pairs, got: ${args}")
  endif()
  while(args)
    list(POP_FRONT args macro value)
    if(IS_ABSOLUTE "${value}")
      set(file "${value}")
    else()
      set(file "$<TARGET_FILE:${value}>")
    endif()
    target_compile_definitions(${target} PRIVATE
      "${macro}=TrovBuiltPath(\"$<PATH:RELATIVE_PATH,${file},$<TARGET_FILE_DIR:${target}>>\")")
  endwhile()
  get_target_property(included ${target} TROV_BUILT_PATHS)
  if(NOT included)
    set_target_properties(${target} PROPERTIES TROV_BUILT_PATHS ON)
    target_link_libraries(${target} PRIVATE testkit_builtpath)
    target_compile_options(${target} PRIVATE
      "SHELL:-include ${PROJECT_SOURCE_DIR}/testkit/include/testkit/BuiltPath.h")
  endif()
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
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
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
