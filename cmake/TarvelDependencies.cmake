# Third-party lookups: a package lookup first, so the same files work on Windows with any package
# manager; Debian's source or header folders only as the fallback for the cross build.

set(TARVEL_GOOGLETEST_SOURCE_DIR "/usr/src/googletest"
    CACHE PATH "GoogleTest sources, used when no installed GTest package is found")

macro(tarvel_find_gtest)
  if(NOT TARGET GTest::gtest_main)
    find_package(GTest CONFIG QUIET)
    if(NOT GTest_FOUND)
      if(NOT EXISTS ${TARVEL_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
        message(FATAL_ERROR "GoogleTest not found: install it or set TARVEL_GOOGLETEST_SOURCE_DIR")
      endif()
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
      add_subdirectory(${TARVEL_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
      # googletest's own CMake files define the GTest:: aliases (1.11 and later).
    endif()
  endif()
endmacro()

# A header-only package for the cross build, which finds no package and must not put the host's
# /usr/include on its path (glibc headers): a folder of its own holding only a link to the
# package's header folder serves instead, as the INTERFACE target ALIAS.
function(tarvel_header_only_fallback ALIAS HEADER_DIR LINK_NAME HEADER HINT)
  if(NOT EXISTS ${HEADER_DIR}/${HEADER})
    message(FATAL_ERROR "${ALIAS} not found: ${HINT}")
  endif()
  string(MAKE_C_IDENTIFIER "tarvel_${LINK_NAME}_headers" target)
  set(root ${CMAKE_BINARY_DIR}/_deps/${target})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${HEADER_DIR} ${root}/${LINK_NAME} SYMBOLIC)
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${root})
  add_library(${ALIAS} ALIAS ${target})
endfunction()

set(TARVEL_CLI11_INCLUDE_DIR "/usr/include/CLI" CACHE PATH "CLI11's header folder (CLI/)")

# CLI11 (header-only) as CLI11::CLI11.
macro(tarvel_find_cli11)
  if(NOT TARGET CLI11::CLI11)
    find_package(CLI11 CONFIG QUIET)
    if(NOT CLI11_FOUND)
      tarvel_header_only_fallback(CLI11::CLI11 ${TARVEL_CLI11_INCLUDE_DIR} CLI CLI.hpp
                                  "install libcli11-dev or set TARVEL_CLI11_INCLUDE_DIR")
    endif()
  endif()
endmacro()

set(TARVEL_NLOHMANN_JSON_INCLUDE_DIR "/usr/include/nlohmann"
    CACHE PATH "nlohmann-json's header folder (nlohmann/), used when no package is found")

# nlohmann-json (header-only) as nlohmann_json::nlohmann_json.
macro(tarvel_find_nlohmann_json)
  if(NOT TARGET nlohmann_json::nlohmann_json)
    find_package(nlohmann_json CONFIG QUIET)
    if(NOT nlohmann_json_FOUND)
      tarvel_header_only_fallback(nlohmann_json::nlohmann_json ${TARVEL_NLOHMANN_JSON_INCLUDE_DIR}
                                  nlohmann json.hpp
                                  "install nlohmann-json3-dev or set TARVEL_NLOHMANN_JSON_INCLUDE_DIR")
    endif()
  endif()
endmacro()
