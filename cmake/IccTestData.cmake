# The ICC tests read Debian's colord profiles (packages colord-data and colord-tests). When the
# default folder is empty, they are downloaded (apt-get download needs no root) and unpacked there,
# never installed: colord-tests would bring the colour daemon. A folder given by hand is used as it
# is; with none (-DTROV_ICC_TESTDATA=), or when the download fails, the tests that need the profiles
# are skipped.
set(trov_icc_default "${PROJECT_SOURCE_DIR}/.testdata/icc")
set(TROV_ICC_TESTDATA "${trov_icc_default}" CACHE PATH "Folder of Debian's colord profiles (empty: skip the tests that need them)")

function(trov_fetch_colord_profiles folder)
  find_program(TROV_APT_GET apt-get)
  find_program(TROV_DPKG_DEB dpkg-deb)
  if(NOT TROV_APT_GET OR NOT TROV_DPKG_DEB)
    set(trov_icc_fetched FALSE PARENT_SCOPE)
    return()
  endif()
  message(STATUS "Fetching Debian's colord profiles into ${folder}")
  set(work "${CMAKE_BINARY_DIR}/colord-download")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  execute_process(COMMAND "${TROV_APT_GET}" download colord-data colord-tests
                  WORKING_DIRECTORY "${work}" RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error
                  TIMEOUT 600)
  set(profiles)
  if(result EQUAL 0)
    file(GLOB debs "${work}/*.deb")
    foreach(deb IN LISTS debs)
      execute_process(COMMAND "${TROV_DPKG_DEB}" -x "${deb}" "${work}/x" RESULT_VARIABLE result)
    endforeach()
    file(GLOB_RECURSE profiles "${work}/x/*.icc")
  endif()
  if(profiles)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY ${profiles} DESTINATION "${folder}")
    set(trov_icc_fetched TRUE PARENT_SCOPE)
  else()
    string(STRIP "${error}" error)
    message(WARNING "Could not fetch the colord profiles (${error}); the ICC tests that need them are skipped")
    set(trov_icc_fetched FALSE PARENT_SCOPE)
  endif()
  file(REMOVE_RECURSE "${work}")
endfunction()

# What ctest hands the ICC tests in TROV_ICC_TESTDATA: when the download failed, nothing (a
# variable of this scope, so that the next configure tries again).
if(TROV_ICC_TESTDATA STREQUAL trov_icc_default)
  file(GLOB trov_icc_present "${TROV_ICC_TESTDATA}/*.icc")
  if(NOT trov_icc_present)
    trov_fetch_colord_profiles("${TROV_ICC_TESTDATA}")
    if(NOT trov_icc_fetched)
      set(TROV_ICC_TESTDATA "")
    endif()
  endif()
endif()
