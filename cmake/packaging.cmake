# What an install holds for a host developer besides the programs and
# libraries (their rules are with their targets): the public headers, a CMake
# package, a pkg-config file, and the Debian package made of all of it.
#
#   PREFIX/lib/libnorv_platform.so.N, libnorv_hostmedia.so.N  (+ .so links)
#   PREFIX/lib/norvogmfile3/NorvOGMFile3.so, NorvHostMedia.so (modules)
#   PREFIX/include/norvogmfile3/                                (headers)
#   PREFIX/lib/cmake/NorvOGMFile3/                              (find_package)
#   PREFIX/lib/pkgconfig/norvogmfile3.pc
#   PREFIX/bin/ogmread
#   PREFIX/share/doc/norvogmfile3/host-guide.md, examples/     (to read, to copy)
#
# Nothing installed names the build tree or the prefix: run paths are
# $ORIGIN-relative and both package files find the prefix from where they
# lie, so an installed tree may be moved.
include(CMakePackageConfigHelpers)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/norvogmfile3 DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development)

set(NORV_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/norvogmfile3)
install(FILES ${PROJECT_SOURCE_DIR}/docs/host-guide.md DESTINATION ${NORV_DOC_DIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/examples/CMakeLists.txt ${PROJECT_SOURCE_DIR}/examples/load_component.cpp
        DESTINATION ${NORV_DOC_DIR}/examples COMPONENT development)

set(NORV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/NorvOGMFile3)
install(EXPORT NorvOGMFile3Targets NAMESPACE NorvOGMFile3:: DESTINATION ${NORV_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/NorvOGMFile3Config.cmake.in
  ${PROJECT_BINARY_DIR}/package/NorvOGMFile3Config.cmake
  INSTALL_DESTINATION ${NORV_CMAKE_DIR}
  PATH_VARS NORV_MODULE_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/NorvOGMFile3ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/NorvOGMFile3Config.cmake
              ${PROJECT_BINARY_DIR}/package/NorvOGMFile3ConfigVersion.cmake
        DESTINATION ${NORV_CMAKE_DIR} COMPONENT development)

set(NORV_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH NORV_PKGCONFIG_TO_PREFIX "/prefix/${NORV_PKGCONFIG_DIR}" "/prefix")
string(REGEX REPLACE "/$" "" NORV_PKGCONFIG_TO_PREFIX "${NORV_PKGCONFIG_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/norvogmfile3.pc.in ${PROJECT_BINARY_DIR}/package/norvogmfile3.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/norvogmfile3.pc DESTINATION ${NORV_PKGCONFIG_DIR}
        COMPONENT development)

# The Debian package: `cpack -G DEB` in the build folder. Its dependencies
# are what dpkg-shlibdeps finds the programs and libraries need, and the
# font the subtitle overlay draws with.
set(CPACK_PACKAGE_NAME norvogmfile3)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "NorvOGMFile3 developers")
set(CPACK_PACKAGE_CONTACT "NorvOGMFile3 developers <norvogmfile3@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ogg Media reader component for video-editing hosts, its SDK and ogmread")
set(CPACK_PACKAGE_DESCRIPTION "The NorvOGMFile3.so component module, the platform and host media \
libraries it runs on, their headers, CMake package and pkg-config file, and ogmread, a command-line host.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries, which the modules and ogmread need, are in the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
include(CPack)
