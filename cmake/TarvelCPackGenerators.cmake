# Read by CPack before each generator runs: the zip and the installer share the package name, and
# the installer says what it is (Tarvel-1.3.0-win64.zip beside Tarvel-1.3.0-win64-setup.exe).
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
endif()
