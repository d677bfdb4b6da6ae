# The Python module `tarvel` (python/): built by native Linux builds whenever Debian's pybind11
# (pybind11-dev) and the system's Python with its headers (python3-dev) are installed; others
# leave it out with a note. Always the system's /usr/bin/python3, not the first python3 on PATH,
# which may be an installation that sees none of Debian's Python packages.
option(TARVEL_BUILD_PYTHON "Build the Python module when pybind11 is installed" ON)
set(TARVEL_PYTHON OFF)
if(TARVEL_BUILD_PYTHON AND NOT WIN32 AND NOT EMSCRIPTEN AND NOT CMAKE_CROSSCOMPILING
   AND NOT TARVEL_FUZZ)
  if(NOT Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python that the module is for")
  endif()
  find_package(Python3 3.9 COMPONENTS Interpreter Development.Module QUIET)
  if(Python3_FOUND)
    set(PYBIND11_FINDPYTHON ON)
    find_package(pybind11 2.6 CONFIG QUIET)
  endif()
  if(Python3_FOUND AND pybind11_FOUND)
    set(TARVEL_PYTHON ON)
    # The module is a shared object over the core's static libraries.
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  else()
    message(STATUS "pybind11 or the Python headers not found (pybind11-dev, python3-dev): "
                   "no Python module")
  endif()
endif()
