# What cmake --install adds to the program and the library package: the
# manual pages, the licence and notice, and the batch program with its page
# once the project has it; and the CPack settings of the packages built from
# that installation (cpack in the build folder): a .deb on Linux, a .zip on
# Windows.

if(NOT WIN32)
  install(FILES man/tonecast.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(TARGET tonecast-batch)
  install(TARGETS tonecast-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(NOT WIN32)
    install(FILES man/tonecast-batch.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()
install(FILES LICENSE NOTICE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(TONECAST_PACKAGE_MAINTAINER "The Tonecast developers" CACHE STRING
  "Maintainer named in the packages (a .deb needs one)")

set(CPACK_PACKAGE_NAME tonecast)
set(CPACK_PACKAGE_VENDOR "The Tonecast developers")
set(CPACK_PACKAGE_CONTACT "${TONECAST_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter of .AY chip-music files to WAV")
set(CPACK_PACKAGE_DESCRIPTION "\
Tonecast converts .AY files, the Z80 music players of ZX Spectrum and
Amstrad CPC games and demos, to WAV files: it emulates the Z80, the
AY-3-8910/YM2149 sound chip and the machine around them, resamples with
band-limited steps and can imitate the CPC's internal speaker.
The package holds the tonecast command with its manual page, and the
library with its headers as the CMake package tonecast.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tonecast-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  # The shared libraries the programs link (libc, libstdc++, libgcc) become
  # the package's dependencies, at the versions the build used.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
