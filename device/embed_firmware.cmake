# Turns the firmware image file into a C++ source at build time, on the build host, so that the
# cross build needs no program of its own to run:
#   cmake -DINPUT=image.bin -DOUTPUT=image.cpp -DTEMPLATE=firmware_image_data.cpp.in
#         -DEXPECTED_BYTES=13597 -P embed_firmware.cmake
foreach(var INPUT OUTPUT TEMPLATE EXPECTED_BYTES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_firmware.cmake: ${var} is not set")
  endif()
endforeach()

file(SIZE "${INPUT}" image_bytes)
if(NOT image_bytes EQUAL EXPECTED_BYTES)
  message(FATAL_ERROR "${INPUT} holds ${image_bytes} bytes; the repeater's image has ${EXPECTED_BYTES}")
endif()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_chars)
set(bytes "")
# Sixteen bytes a line keeps the generated file readable in a debugger.
foreach(at RANGE 0 ${hex_chars} 32)
  string(SUBSTRING "${hex}" ${at} 32 line)
  if(line STREQUAL "")
    break()
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " line "${line}")
  string(STRIP "${line}" line)
  string(APPEND bytes "    ${line}\n")
endforeach()
set(FIRMWARE_BYTES "${bytes}")
get_filename_component(FIRMWARE_SOURCE_NAME "${INPUT}" NAME)
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
