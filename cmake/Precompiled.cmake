# Checking trees compile each source with the standard headers (and, for test programs, GoogleTest's)
# precompiled once per tree: parsing them was a third to a half of a library source's compile time
# there. Two donor targets build the headers, one with the libraries' flags and one with the test
# programs' (-O0); every library and test program reuses the matching one. The release tree keeps
# plain compiles, so a source that forgets one of its own includes still fails somewhere.
option(TROV_PCH "Checking trees: precompiled standard and test headers" ON)

set(TROV_PCH_LIBRARY_HEADERS
  <algorithm> <array> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
  <limits> <map> <memory> <new> <string> <string_view> <utility> <vector>)
# BuiltPath.h is the header trov_built_paths forces into a test program's sources: a precompiled
# header is only used as the first one a source includes, so it comes in with the others.
set(TROV_PCH_BUILT_PATH_HEADER ${PROJECT_SOURCE_DIR}/testkit/include/testkit/BuiltPath.h)
set(TROV_PCH_TEST_HEADERS ${TROV_PCH_LIBRARY_HEADERS}
  <filesystem> <fstream> <random> <span> <gtest/gtest.h> <gmock/gmock.h> ${TROV_PCH_BUILT_PATH_HEADER})

# ccache and precompiled headers: a precompiled header holds the absolute paths of the clone that
# built it, and another clone cannot use it (its compiles fail once that clone is gone). So each
# tree builds its own, outside ccache, and ccache keys the compiles that use one on a checksum of
# what the header holds (pch_external_checksum reads "<header>.sum") rather than on its bytes: one
# clone's compiles are then found again by the next. The driver's -include finds the header's
# precompiled form beside it, as ccache expects; CMake's own clang form hands the paths through
# -Xclang, which ccache does not make relative to the clone.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
endif()

# trov_pch_checksum(<donor> <headers...>): "<pch>.sum" for ccache: the compiler, the tree's flags
# and the preprocessed text of the headers, none of which names the clone.
function(trov_pch_checksum donor)
  set(dir ${PROJECT_BINARY_DIR}/CMakeFiles/${donor}.dir)
  set(probe ${dir}/checksum_probe.hxx)
  set(text "")
  foreach(header IN LISTS ARGN)
    if(header MATCHES "^<")
      string(APPEND text "#include ${header}\n")
    else()
      string(APPEND text "#include \"${header}\"\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${probe} CONTENT "${text}")
  separate_arguments(tree_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${CMAKE_BUILD_TYPE}}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${tree_flags} -std=c++20 -E -P -x c++ ${probe}
    OUTPUT_VARIABLE preprocessed RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "cannot preprocess the precompiled headers of ${donor}")
  endif()
  get_target_property(options ${donor} COMPILE_OPTIONS)
  get_property(tree_options DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)
  string(SHA256 sum "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} ${tree_flags} ${tree_options} ${options} ${preprocessed}")
  set(pch ${dir}/cmake_pch.hxx${CMAKE_PCH_EXTENSION})
  if(EXISTS ${pch}.sum)
    file(READ ${pch}.sum previous)
    if(NOT previous STREQUAL "${sum}\n")
      # CMake may keep the old time on a rewritten header list, and the build would not see it.
      file(REMOVE ${pch})
    endif()
  endif()
  file(CONFIGURE OUTPUT ${pch}.sum CONTENT "${sum}\n")
endfunction()

# The donors, added after the module folders (which give the test programs' GoogleTest targets).
function(trov_add_pch_donors)
  set(source ${PROJECT_BINARY_DIR}/trov_pch_donor.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Only builds the precompiled headers its targets share.\n")
  add_library(trov_pch_library OBJECT ${source})
  target_precompile_headers(trov_pch_library PRIVATE ${TROV_PCH_LIBRARY_HEADERS})
  # As trov_add_tests builds test programs: a program (position-independent as one), at -O0, with
  # GoogleTest's own definitions.
  add_executable(trov_pch_tests ${source})
  set_target_properties(trov_pch_tests PROPERTIES EXCLUDE_FROM_ALL ON)
  target_precompile_headers(trov_pch_tests PRIVATE ${TROV_PCH_TEST_HEADERS})
  target_compile_options(trov_pch_tests PRIVATE -O0)
  target_link_libraries(trov_pch_tests PRIVATE GTest::gmock GTest::gtest_main)
  foreach(donor trov_pch_library trov_pch_tests)
    set_target_properties(${donor} PROPERTIES CXX_COMPILER_LAUNCHER "")
  endforeach()
  trov_pch_checksum(trov_pch_library ${TROV_PCH_LIBRARY_HEADERS})
  trov_pch_checksum(trov_pch_tests ${TROV_PCH_TEST_HEADERS})
endfunction()

# trov_use_pch(<dir>): every library and test program under <dir> reuses a donor's headers. Targets
# with options of their own that would make a precompiled header invalid for them (another
# optimisation level, coverage switched off) keep plain compiles.
function(trov_use_pch dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    if(target MATCHES "^trov_pch_")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    if(NOT sources MATCHES "\\.(cpp|cc)(;|$)")
      continue()
    endif()
    # The options the target adds to the tree's own.
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT options)
      set(options "")
    endif()
    get_property(tree_options DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)
    foreach(option IN LISTS tree_options)
      list(REMOVE_ITEM options "${option}")
    endforeach()
    list(FILTER options EXCLUDE REGEX "^-W|^\\$<\\$<CXX_COMPILER_ID:GNU>:-Wno-")
    if(type STREQUAL "EXECUTABLE")
      if(target MATCHES "_tests$")
        # trov_add_tests: -O0, and maybe trov_built_paths' forced include.
        set(built_path_include "SHELL:-include ${TROV_PCH_BUILT_PATH_HEADER}")
        list(REMOVE_ITEM options "${built_path_include}")
        if(options STREQUAL "-O0")
          target_precompile_headers(${target} REUSE_FROM trov_pch_tests)
          get_target_property(own_options ${target} COMPILE_OPTIONS)
          list(REMOVE_ITEM own_options "${built_path_include}")
          set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${own_options}")
        endif()
      endif()
    elseif(options STREQUAL "")
      target_precompile_headers(${target} REUSE_FROM trov_pch_library)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    trov_use_pch(${sub})
  endforeach()
endfunction()
