# Installation and the release archive.
#   Linux:   bin/tarvelctl, bin/tarvel-sim, share/doc/tarvel/README.md with the guides in
#            share/doc/tarvel/docs/, the man pages, tarvelctl's bash completion, and a Debian
#            package (DEB) of all of it beside the zip
#   Windows: Tarvel.exe, tarvelctl.exe and README.md side by side at the top of the folder, as a
#            user who unpacks the zip expects them, the guides in docs\, and an installer (NSIS,
#            beside the zip) that puts the same folder under Program Files (cmake/NSIS.template.in)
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
# The guides the README links to, with their pictures, where its links find them (docs/ beside it);
# the man pages go to their own place.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${TARVEL_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN man EXCLUDE)

if(NOT WIN32)
  # Debian keeps man pages and changelogs compressed, and reproducibly so (gzip -n: no name or time).
  find_program(TARVEL_GZIP gzip REQUIRED)
  set(compressed "")
  foreach(source IN ITEMS docs/man/tarvelctl.1 docs/man/tarvel-sim.1 packaging/changelog)
    get_filename_component(name ${source} NAME)
    set(output ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
      COMMAND ${TARVEL_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/${source} > ${output}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
    list(APPEND compressed ${output})
  endforeach()
  add_custom_target(tarvel_packaging_files ALL DEPENDS ${compressed})
  set(pages "")
  foreach(program IN ITEMS tarvelctl tarvel-sim)
    if(TARGET ${program})
      list(APPEND pages ${CMAKE_BINARY_DIR}/packaging/${program}.1.gz)
    endif()
  endforeach()
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
          DESTINATION ${TARVEL_INSTALL_DOCDIR})
  if(TARVEL_PYTHON)
    # Every Debian package carries its own copyright and changelog.
    install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-tarvel COMPONENT python)
  endif()
  if(TARGET tarvelctl)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/tarvelctl.bash-completion
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME tarvelctl)
  endif()
  if(TARGET tarvel_exporter)
    # tarvelctl exporter as a service (not enabled by the package: systemctl enable --now
    # tarvel-exporter), and Prometheus's alerting rules for what it serves. The package puts the
    # unit in /usr/lib/systemd/system (/lib is /usr/lib there).
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/tarvel-exporter.service
            DESTINATION lib/systemd/system)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/prometheus/tarvel-rules.yml
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/tarvel/prometheus)
  endif()
endif()

set(CPACK_PACKAGE_NAME Tarvel)
set(CPACK_PACKAGE_VENDOR Kestova)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configuration tool for the two-channel CAN bus repeater")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
if(NOT WIN32)
  list(APPEND CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_NAME tarvel)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarvel developers <tarvel@example.org>")
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The extended description; CPack puts the summary above it as the synopsis.
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "tarvelctl reads, configures and updates the two-channel CAN bus repeater\n"
      "over its serial line, on several repeaters at once; tarvel-sim simulates\n"
      "the repeater on a pseudo-terminal for testing host software without one.")
  # The library versions the programs need, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # One package per component: tarvel (the programs, everything without a component of its own)
  # and, where the Python module is built, python3-tarvel beside it.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL tarvel)
  set(CPACK_DEBIAN_TARVEL_PACKAGE_NAME tarvel)
  if(TARVEL_PYTHON)
    list(APPEND CPACK_COMPONENTS_ALL python)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tarvel)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
    # The extension is built for this Python's version only, as Debian's own extensions are.
    math(EXPR next_minor "${Python3_VERSION_MINOR} + 1")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
        "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${next_minor})")
    # The pytest fixture runs tarvel-sim from the tarvel package.
    set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "tarvel (= ${PROJECT_VERSION}), python3-pytest")
    string(CONCAT CPACK_DEBIAN_PYTHON_DESCRIPTION
        "The Python module tarvel reads, configures and updates the repeater over its\n"
        "serial line from Python test benches, on the same core as tarvelctl;\n"
        "its pytest plugin tarvel.testing gives each test a simulated repeater.")
  endif()
endif()
if(WIN32)
  # makensis runs on Linux too (Debian's nsis), so the cross build makes the installer as well.
  find_program(TARVEL_MAKENSIS makensis)
  if(TARVEL_MAKENSIS)
    list(APPEND CPACK_GENERATOR NSIS)
  else()
    message(STATUS "makensis not found (package nsis): the zip without the installer")
  endif()
  set(CPACK_NSIS_EXECUTABLE ${TARVEL_MAKENSIS})
  # No version in the folder or the Uninstall key: a newer version replaces the older one.
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Tarvel)
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Tarvel)
  set(CPACK_NSIS_DISPLAY_NAME Tarvel)
  set(CPACK_NSIS_INSTALLED_ICON_NAME Tarvel.exe)
  set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
  set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/app/res/tarvel.ico)
  set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/app/res/tarvel.ico)
  # The installer's own name (-setup.exe), set when CPack runs each generator.
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/TarvelCPackGenerators.cmake)
endif()
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
if(WIN32)
  set(CPACK_PACKAGE_FILE_NAME Tarvel-${PROJECT_VERSION}-win64)
else()
  set(CPACK_PACKAGE_FILE_NAME tarvel-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
include(CPack)
