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
