# cmake --install build --prefix DIR: the module libraries and libchartbridge.so in lib/, the
# programs in bin/, the public headers (bandpipe64's C interface with the records it names,
# chartbridge's header) in include/, and a pkg-config file for chartbridge.
include(GNUInstallDirs)

set(trov_install_libraries bandpipe64 dotscreen64 passweave64 inkmeter chartbridge)
set(trov_install_programs chartgen mksamples prnpicture)
foreach(target IN LISTS trov_install_libraries)
  if(TARGET ${target})
    install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endforeach()
foreach(target IN LISTS trov_install_programs)
  if(TARGET ${target})
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Everything the rules above install, without the tests and benchmarks: a tree built only this
# far (scripts/chart.sh) installs as the whole tree does.
add_custom_target(installable)
foreach(target IN LISTS trov_install_libraries trov_install_programs)
  if(TARGET ${target})
    add_dependencies(installable ${target})
  endif()
endforeach()

# TrovApi.h with the headers it includes, and the result codes its functions return.
install(FILES
  ${PROJECT_SOURCE_DIR}/pipeline/include/TrovApi.h
  ${PROJECT_SOURCE_DIR}/pipeline/include/TrovBandRecords.h
  ${PROJECT_SOURCE_DIR}/pipeline/include/TrovPageRecords.h
  ${PROJECT_SOURCE_DIR}/pipeline/include/TrovSpoolFunc.h
  ${PROJECT_SOURCE_DIR}/pipeline/include/TrovErrors.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/bandpipe64)

if(TARGET chartbridge)
  install(FILES ${PROJECT_SOURCE_DIR}/chartbridge/include/chartbridge/ChartBridge.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/chartbridge)
  # Relative to the file's own folder, so that the prefix given at install time holds.
  file(RELATIVE_PATH trov_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" trov_pc_to_prefix "${trov_pc_to_prefix}")
  set(trov_pc ${CMAKE_CURRENT_BINARY_DIR}/chartbridge.pc)
  set(trov_pc_version 0.1)
  file(CONFIGURE OUTPUT ${trov_pc} @ONLY CONTENT [[prefix=${pcfiledir}/@trov_pc_to_prefix@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/@CMAKE_INSTALL_INCLUDEDIR@

Name: chartbridge
Description: The chart print bridge: runs the chart generator and sends printer data files to a printer
Version: @trov_pc_version@
Cflags: -I${includedir}
Libs: -L${libdir} -lchartbridge
]])
  install(FILES ${trov_pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
