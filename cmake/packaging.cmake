# The Debian package: everything `cmake --install` installs (programs, systemd unit, the GUI
# with its resources and site when built), with the asaserver service enabled on install.
#   cmake --build build --target package      (or: cd build && cpack)
set(ASA_PACKAGE_CONTACT "ASA instrument server maintainers <asaserver@localhost>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "asaserver")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${ASA_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "network server of an analog signature analysis instrument")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "XML-RPC server (TCP port 8888) of an analog signature analysis (ASA) instrument.\n"
       "The package holds asaserver and its systemd unit (enabled on install), the\n"
       "command-line client asa-cli, the instrument emulator asa-emulator and, when\n"
       "built, the desktop launcher asaserver-gui with its resources and web site.")
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Library dependencies are read from the programs themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The systemd unit names its program by the install prefix of this build, so the package
# installs under the same prefix (configure with -DCMAKE_INSTALL_PREFIX=/usr for /usr).
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")

foreach(script postinst prerm postrm)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/${script} ${CMAKE_BINARY_DIR}/debian/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)

if(ASA_BUILD_TESTS)
  # Builds the package from the whole build, so it runs after everything is built.
  add_test(NAME debian_package
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/tests/check_package.py
                   ${CMAKE_BINARY_DIR} ${CMAKE_INSTALL_PREFIX} ${PROJECT_VERSION})
  set_tests_properties(debian_package PROPERTIES TIMEOUT 600)
endif()
