# Installation and the release archive.
#   Linux:   bin/tarvelctl, bin/tarvel-sim, share/doc/tarvel/README.md
#   Windows: Tarvel.exe, tarvelctl.exe and README.md side by side at the top of the folder, as a
#            user who unpacks a zip expects them (the GUI has no installer, it runs where it lies).
include(GNUInstallDirs)

if(WIN32)
  set(TARVEL_INSTALL_BINDIR .)
  set(TARVEL_INSTALL_DOCDIR .)
else()
  set(TARVEL_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(TARVEL_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarvel)
endif()

foreach(program IN ITEMS Tarvel tarvelctl tarvel-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${TARVEL_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${TARVEL_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME Tarvel)
set(CPACK_PACKAGE_VENDOR "Tarvel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configuration tool for the two-channel CAN bus repeater")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
if(WIN32)
  set(CPACK_PACKAGE_FILE_NAME Tarvel-${PROJECT_VERSION}-win64)
else()
  set(CPACK_PACKAGE_FILE_NAME tarvel-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
include(CPack)
