# cmake -D BINARY_DIR=... -D WORK_DIR=... -D CPACK=... -D EXPECTED=a;b -D SMOKE_PROGRAM=bin/x
#       -P check_packaging.cmake
# Installs the build into WORK_DIR/install, makes the zip into WORK_DIR/package, and fails unless
# both hold every EXPECTED path (relative to the install root, or to the zip's top folder) and
# nothing that looks like a test or benchmark program.
cmake_minimum_required(VERSION 3.23)

file(REMOVE_RECURSE ${WORK_DIR})
set(install_dir ${WORK_DIR}/install)
set(package_dir ${WORK_DIR}/package)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${install_dir}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

set(failures "")
foreach(path IN LISTS EXPECTED)
  if(NOT EXISTS ${install_dir}/${path})
    list(APPEND failures "install: missing ${path}")
  endif()
endforeach()
file(GLOB_RECURSE installed RELATIVE ${install_dir} ${install_dir}/*)
foreach(path IN LISTS installed)
  # The guides (docs/tests.md) are documents, not programs; tarvel.testing is the Python
  # module's pytest plugin, for the users' own tests.
  if(path MATCHES "(test|bench|fuzz)" AND NOT path MATCHES "(^|/)docs/[^/]+\\.(md|png)$"
     AND NOT path MATCHES "/dist-packages/tarvel/testing\\.py$")
    list(APPEND failures "install: unexpected ${path}")
  endif()
endforeach()

if(SMOKE_PROGRAM)
  # The installed tool must run on its own, away from the build folder: the offline table query.
  execute_process(COMMAND ${install_dir}/${SMOKE_PROGRAM} timings --rate 1000
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
  if(NOT status EQUAL 0 OR NOT output MATCHES "1000")
    list(APPEND failures "installed ${SMOKE_PROGRAM} did not run (${status}): ${output}${error}")
  endif()
endif()

execute_process(COMMAND ${CPACK} --config ${BINARY_DIR}/CPackConfig.cmake -B ${package_dir}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed (${status}):\n${output}")
endif()
file(GLOB zips ${package_dir}/*.zip)
list(LENGTH zips zip_count)
if(NOT zip_count EQUAL 1)
  message(FATAL_ERROR "expected one zip in ${package_dir}, found: ${zips}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zips}
                RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list ${zips}: ${error}")
endif()
string(REPLACE "\n" ";" entries "${listing}")
foreach(path IN LISTS EXPECTED)
  set(found FALSE)
  foreach(entry IN LISTS entries)
    # Entries lie under one top folder named after the package.
    if(entry MATCHES "^[^/]+/(.*)$" AND CMAKE_MATCH_1 STREQUAL path)
      set(found TRUE)
    endif()
  endforeach()
  if(NOT found)
    list(APPEND failures "zip: missing ${path}")
  endif()
endforeach()

if(failures)
  string(REPLACE ";" "\n  " text "${failures}")
  message(FATAL_ERROR "packaging check failed:\n  ${text}\nzip listing:\n${listing}")
endif()
message(STATUS "packaging: ${zips} holds ${EXPECTED}")
