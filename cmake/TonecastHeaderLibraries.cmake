# CLI11 and nlohmann-json, both header-only, for tonecast-batch and its
# tests: the targets CLI11::CLI11 and nlohmann_json::nlohmann_json. Debian
# installs them for the build machine only; a cross build takes those same
# headers, copied alone into the build folder so that no other header of the
# build machine can reach the target's compiler.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3 REQUIRED)
  find_package(CLI11 REQUIRED)
  return()
endif()

set(TONECAST_HOST_HEADERS ${PROJECT_BINARY_DIR}/host-headers)
foreach(library nlohmann_json CLI11)
  if(library STREQUAL "nlohmann_json")
    set(header nlohmann/json.hpp)
    set(folder nlohmann)
  else()
    set(header CLI/CLI.hpp)
    set(folder CLI)
  endif()
  find_path(TONECAST_${library}_INCLUDE_DIR ${header} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT TONECAST_${library}_INCLUDE_DIR)
    message(FATAL_ERROR "${header} not found on the build machine (Debian: nlohmann-json3-dev, libcli11-dev)")
  endif()
  file(COPY ${TONECAST_${library}_INCLUDE_DIR}/${folder} DESTINATION ${TONECAST_HOST_HEADERS})
  add_library(${library}::${library} INTERFACE IMPORTED)
  set_target_properties(${library}::${library} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${TONECAST_HOST_HEADERS})
endforeach()
