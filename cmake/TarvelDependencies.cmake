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

set(TARVEL_NLOHMANN_JSON_INCLUDE_DIR "/usr/include/nlohmann"
    CACHE PATH "nlohmann-json's header folder (nlohmann/), used when no package is found")

# nlohmann-json (header-only) as nlohmann_json::nlohmann_json. The cross build finds no package and
# must not put the host's /usr/include on its path (glibc headers): a folder of its own holding
# only a link to the headers serves instead.
macro(tarvel_find_nlohmann_json)
  if(NOT TARGET nlohmann_json::nlohmann_json)
    find_package(nlohmann_json CONFIG QUIET)
    if(NOT nlohmann_json_FOUND)
      if(NOT EXISTS ${TARVEL_NLOHMANN_JSON_INCLUDE_DIR}/json.hpp)
        message(FATAL_ERROR "nlohmann-json not found: install nlohmann-json3-dev or set "
                            "TARVEL_NLOHMANN_JSON_INCLUDE_DIR")
      endif()
      set(tarvel_json_root ${CMAKE_BINARY_DIR}/_deps/nlohmann_json_include)
      file(MAKE_DIRECTORY ${tarvel_json_root})
      file(CREATE_LINK ${TARVEL_NLOHMANN_JSON_INCLUDE_DIR} ${tarvel_json_root}/nlohmann SYMBOLIC)
      add_library(tarvel_nlohmann_json INTERFACE)
      target_include_directories(tarvel_nlohmann_json SYSTEM INTERFACE ${tarvel_json_root})
      add_library(nlohmann_json::nlohmann_json ALIAS tarvel_nlohmann_json)
    endif()
  endif()
endmacro()
