# Installation of both programs with their man pages, and the Debian package made by
# "cpack -G DEB" in the build directory.
include(GNUInstallDirs)

install(TARGETS vorn pelkor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/vorn.1 ${PROJECT_SOURCE_DIR}/doc/pelkor.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/doc/vorn.md ${PROJECT_SOURCE_DIR}/doc/pelkor.md
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/snes-toolchain)

set(CPACK_PACKAGE_NAME "snes-toolchain")
set(CPACK_PACKAGE_VERSION "1.0.0")
set(CPACK_PACKAGE_VENDOR "vorn and pelkor developers")
set(CPACK_PACKAGE_CONTACT "vorn and pelkor developers <snes-toolchain@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "65C816 cross-assembler and image converter for SNES programs")
set(CPACK_PACKAGE_DESCRIPTION
    "vorn is a three-pass cross-assembler for the WDC 65C816 that writes flat SNES ROM images \
with interrupt vectors and cartridge header; pelkor converts indexed images and palettes \
into SNES tiles, screen maps, 15-bit palettes and proportional fonts.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The dependencies are read from the programs' shared libraries when dpkg-shlibdeps
# (Debian's dpkg-dev) is there; without it only the C library is named.
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()
set(CPACK_GENERATOR "DEB")
include(CPack)
