# Install layout, the exported CMake package and the Debian packages.
#
#   bin/                    the programs (every executable defined under tools/)
#   lib/pelagon/            the plug-in module, the stand-in SDK library, the engine archive
#   lib/cmake/Pelagon/      PelagonConfig.cmake, its version file and the exported targets
#   include/pelagon/        wave/*.h and sdk/*.h, included as "wave/PelagonSurface.h"
#   share/doc/pelagon/      README.md, LICENSE, and Debian's copyright and changelog.gz
#   share/man/man1/         pelagon.1.gz
#   share/pelagon/blender/  the Blender add-on, as a folder and as the zip Blender installs
#
# A Windows build installs one folder instead (the zip cpack makes): the plug-in
# library, pelagonsdk.dll, pelagon.exe, README.md, LICENSE and blender/ with the
# add-on's zip.
#
# Everything is found relative to the installed files: the programs carry the
# run path $ORIGIN/../lib/pelagon and look for the module in ../lib/pelagon, the
# module carries $ORIGIN, and the package files compute the prefix from their
# own location. A moved install keeps working.
#
# Two install components: "runtime" (programs, module, SDK library, documents)
# and "development" (headers, engine archive, package files). `cpack -G DEB`
# makes one Debian package of each: pelagon and pelagon-dev.
#
# The project's version is project(VERSION) alone: the programs get it as
# PELAGON_VERSION, the package files and the Debian packages from PROJECT_VERSION.

include(CMakePackageConfigHelpers)

set(PELAGON_INSTALL_BINDIR bin)
set(PELAGON_INSTALL_LIBDIR lib/pelagon)
set(PELAGON_INSTALL_INCLUDEDIR include/pelagon)
set(PELAGON_INSTALL_DOCDIR share/doc/pelagon)
set(PELAGON_INSTALL_CMAKEDIR lib/cmake/Pelagon)
set(PELAGON_INSTALL_MODULEDIR ${PELAGON_INSTALL_LIBDIR})
if(WIN32)
  # One folder, as a plug-in for the host is handed out: the plug-in library
  # beside pelagonsdk.dll and pelagon.exe (a Windows program loads its DLLs and
  # the module from its own folder), README.md and LICENSE.
  set(PELAGON_INSTALL_BINDIR .)
  set(PELAGON_INSTALL_DOCDIR .)
  set(PELAGON_INSTALL_MODULEDIR .)
endif()

# The programs: every executable target defined in tools/ and below, so a new
# tool is installed and packaged without a rule of its own.
function(pelagon_collect_executables dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    pelagon_collect_executables(${child} child_found)
    list(APPEND found ${child_found})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
pelagon_collect_executables(${PROJECT_SOURCE_DIR}/tools PELAGON_INSTALLED_PROGRAMS)

if(NOT WIN32)
  set_target_properties(${PELAGON_INSTALLED_PROGRAMS} PROPERTIES
    INSTALL_RPATH "$ORIGIN/../${PELAGON_INSTALL_LIBDIR}")
endif()
install(TARGETS ${PELAGON_INSTALLED_PROGRAMS}
  RUNTIME DESTINATION ${PELAGON_INSTALL_BINDIR} COMPONENT runtime)

install(TARGETS pelagon_plugin
  LIBRARY DESTINATION ${PELAGON_INSTALL_MODULEDIR} COMPONENT runtime
  RUNTIME DESTINATION ${PELAGON_INSTALL_MODULEDIR} COMPONENT runtime)

# The exported targets: Pelagon::wave, and what it links, Pelagon::sdk and
# Pelagon::flags (the floating-point options consumers compile the engine's
# inline code with).
set_target_properties(pelagon_wave PROPERTIES EXPORT_NAME wave)
set_target_properties(pelagon_sdk PROPERTIES EXPORT_NAME sdk)
set_target_properties(pelagon_flags PROPERTIES EXPORT_NAME flags)
install(TARGETS pelagon_sdk EXPORT PelagonTargets
  LIBRARY DESTINATION ${PELAGON_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${PELAGON_INSTALL_MODULEDIR} COMPONENT runtime
  ARCHIVE DESTINATION ${PELAGON_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${PELAGON_INSTALL_INCLUDEDIR})
install(TARGETS pelagon_wave EXPORT PelagonTargets
  ARCHIVE DESTINATION ${PELAGON_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${PELAGON_INSTALL_INCLUDEDIR})
install(TARGETS pelagon_flags EXPORT PelagonTargets)

# The engine's headers and the SDK headers they stand on, in the folders the
# sources include them from.
file(GLOB pelagon_wave_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/wave/*.h)
file(GLOB pelagon_sdk_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/sdk/*.h)
install(FILES ${pelagon_wave_headers}
  DESTINATION ${PELAGON_INSTALL_INCLUDEDIR}/wave COMPONENT development)
install(FILES ${pelagon_sdk_headers}
  DESTINATION ${PELAGON_INSTALL_INCLUDEDIR}/sdk COMPONENT development)

install(EXPORT PelagonTargets
  NAMESPACE Pelagon::
  FILE PelagonTargets.cmake
  DESTINATION ${PELAGON_INSTALL_CMAKEDIR}
  COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/PelagonConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/PelagonConfig.cmake
  INSTALL_DESTINATION ${PELAGON_INSTALL_CMAKEDIR}
  NO_SET_AND_CHECK_MACRO NO_CHECK_REQUIRED_COMPONENTS_MACRO)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/PelagonConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/package/PelagonConfig.cmake
  ${PROJECT_BINARY_DIR}/package/PelagonConfigVersion.cmake
  DESTINATION ${PELAGON_INSTALL_CMAKEDIR}
  COMPONENT development)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${PELAGON_INSTALL_DOCDIR} COMPONENT runtime)

# Debian packages: `cpack -G DEB` in the build folder writes
# pelagon_<version>_<arch>.deb (runtime) and pelagon-dev_<version>_<arch>.deb.
if(NOT WIN32)
  set(PELAGON_PACKAGE_MAINTAINER "Pelagon developers <pelagon@example.org>"
    CACHE STRING "Maintainer field of the Debian packages")

  # What Debian's policy asks of every package's documents: the copyright file
  # (machine-readable, its licence text taken from LICENSE), a changelog of this
  # version (dated SOURCE_DATE_EPOCH where that is set) and, for the program, a
  # manual page; the last two compressed as gzip -9n does.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" copyright_line "${license}")
  set(PELAGON_COPYRIGHT ${CMAKE_MATCH_1})
  string(FIND "${license}" "Permission" license_start)
  string(SUBSTRING "${license}" ${license_start} -1 license)
  string(STRIP "${license}" license)
  string(REPLACE "\n\n" "\n.\n" license "${license}")
  string(REPLACE "\n" "\n " license "${license}")
  set(PELAGON_LICENSE_TEXT " ${license}")
  string(TIMESTAMP PELAGON_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(debian_dir ${PROJECT_BINARY_DIR}/package/debian)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${debian_dir}/copyright @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${debian_dir}/changelog @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/docs/pelagon.1 ${debian_dir}/pelagon.1 @ONLY)
  add_custom_command(
    OUTPUT ${debian_dir}/changelog.gz ${debian_dir}/pelagon.1.gz
    COMMAND gzip -9nkf changelog pelagon.1
    DEPENDS ${debian_dir}/changelog ${debian_dir}/pelagon.1
    WORKING_DIRECTORY ${debian_dir}
    COMMENT "Compressing the changelog and the manual page"
    VERBATIM)
  add_custom_target(pelagon_package_documents ALL
    DEPENDS ${debian_dir}/changelog.gz ${debian_dir}/pelagon.1.gz)
  install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.gz
    DESTINATION ${PELAGON_INSTALL_DOCDIR} COMPONENT runtime)
  install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.gz
    DESTINATION share/doc/pelagon-dev COMPONENT development)
  install(FILES ${debian_dir}/pelagon.1.gz DESTINATION share/man/man1 COMPONENT runtime)

  set(CPACK_PACKAGE_NAME pelagon)
  set(CPACK_PACKAGE_VENDOR "the Pelagon developers")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_CONTACT ${PELAGON_PACKAGE_MAINTAINER})
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_COMPONENTS_ALL runtime development)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PELAGON_PACKAGE_MAINTAINER})
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Each package's description is its own summary line, then the long text; no
  # shared summary is put in front of both.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME pelagon)
  string(CONCAT CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "procedural animated ocean surface\n"
    "Pelagon synthesises a tileable, animated ocean mesh from nine parameters and\n"
    "a host time: a Phillips spectrum, deep-water dispersion and FFTs on an N x N\n"
    "grid.\n"
    "This package holds the pelagon program (meshes, scenes, module information),\n"
    "the plug-in module it drives and the stand-in host SDK library.")
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME pelagon-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "pelagon (= ${PROJECT_VERSION})")
  string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "procedural animated ocean surface (development files)\n"
    "The Pelagon synthesis engine as a static library, with its headers and the\n"
    "CMake package Pelagon (find_package(Pelagon CONFIG REQUIRED), target\n"
    "Pelagon::wave), for programs that embed the ocean.")
  include(CPack)
else()
  # The zip a Windows user gets: `cpack --preset win64` (or win32) in the source
  # folder writes build/<preset>/pelagon-<version>-<win64|win32>.zip, its files
  # in one folder of that name (the runtime component alone).
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME pelagon)
  set(CPACK_PACKAGE_VENDOR "the Pelagon developers")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME pelagon-${PROJECT_VERSION}-${PELAGON_WINDOWS_ARCHITECTURE})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_COMPONENTS_ALL runtime)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_ARCHIVE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
  include(CPack)
endif()

# The checks of the install tree and the packages build nothing, so they are
# there even in a build without the test suites (the package preset).
if(NOT PELAGON_BUILD_TESTS AND NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  enable_testing()
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/package ${PROJECT_BINARY_DIR}/tests/package)
endif()
