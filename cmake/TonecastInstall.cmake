# What cmake --install puts in place: the programs, and the library with its
# public headers (include/tonecast, nothing else) as a CMake package,
# find_package(tonecast) giving tonecast::tonecast, and as a pkg-config
# module, tonecast.pc.
include(CMakePackageConfigHelpers)
set(TONECAST_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tonecast)
install(TARGETS tonecast RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tonecast_lib EXPORT tonecastTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY include/tonecast DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT tonecastTargets NAMESPACE tonecast:: DESTINATION ${TONECAST_CMAKE_DIR})
configure_package_config_file(cmake/tonecastConfig.cmake.in ${PROJECT_BINARY_DIR}/tonecastConfig.cmake
  INSTALL_DESTINATION ${TONECAST_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tonecastConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tonecastConfig.cmake ${PROJECT_BINARY_DIR}/tonecastConfigVersion.cmake
  DESTINATION ${TONECAST_CMAKE_DIR})

# The library is static and in C++: a C program links the C++ runtime with it.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TONECAST_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(TONECAST_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(TONECAST_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(TONECAST_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# The path from the .pc file's folder back to the prefix: one ".." per level.
set(TONECAST_PC_PREFIX_FROM_PCDIR "..")
string(REPLACE "/" ";" libdir_levels "${CMAKE_INSTALL_LIBDIR}")
foreach(level ${libdir_levels})
  string(APPEND TONECAST_PC_PREFIX_FROM_PCDIR "/..")
endforeach()
configure_file(cmake/tonecast.pc.in ${PROJECT_BINARY_DIR}/tonecast.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tonecast.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

include(TonecastPackaging)
