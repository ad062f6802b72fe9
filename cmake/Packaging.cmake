# `make package`: a Debian package built by CPack. dpkg-shlibdeps turns the libraries the
# programs link against into the package's dependencies on Debian's runtime packages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orsel-telemetry)
set(CPACK_PACKAGE_VENDOR "ORSEL ground segment team")
set(CPACK_PACKAGE_CONTACT "ORSEL ground segment team <orsel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Decoder for the telemetry of the ORSEL satellite")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ORSEL ground segment team <orsel@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/orsel")
# The synopsis is the summary above; CPack indents these lines and marks the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "ORSEL Telemetry Decoder turns the satellite's 61-byte telemetry frames into
24 engineering values, from KISS log files, SatNOGS telemetry exports or live
from a KISS server over TCP. It browses the frames one by one, charts any
channel over all frames, and writes CSV files, one-frame reports and
screenshots.

The package also holds orsel-decode, the same decoding on the command line.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# GPL-3.0-or-later (the window links QCustomPlot, which is GPL-3): the licence text for CPack
# and the machine-readable copyright file where Debian packages keep theirs.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/COPYING)
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
# Forwarding over HTTPS verifies the server's certificate against the system's CA store.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
# The station's settings are the administrator's: dpkg keeps their edits on upgrade.
configure_file(${PROJECT_SOURCE_DIR}/data/service/conffiles ${CMAKE_CURRENT_BINARY_DIR}/conffiles
               COPYONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/conffiles)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
