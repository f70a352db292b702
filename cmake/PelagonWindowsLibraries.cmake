# libpng, Imath, OpenEXR and libdeflate for a MinGW-w64 cross build (the win64
# and win32 presets set PELAGON_WINDOWS_SOURCES). Debian ships no MinGW-w64 build of them,
# so they are compiled here from Debian's source packages, which
# scripts/debian-sources.sh fetches and unpacks with Debian's patches applied:
# static libraries, built with this build's toolchain file (posix threads),
# without OpenEXR's tools, tests and examples (libdeflate, which has no CMake
# build in that version, by cmake/libdeflate/CMakeLists.txt), installed into
# <build>/debian-libraries/install. They are built at configure time, once:
# again only when the sources (their .dsc), the toolchain files, the compiler
# or the options below change. CMAKE_BUILD_PARALLEL_LEVEL sets the jobs.
#
# zlib is Debian's libz-mingw-w64-dev, which holds both the static libz.a and
# the DLL's import library libz.dll.a: ZLIB_LIBRARY names the static one, for
# the libraries here and for the program. OpenEXR's configuration would clone
# zlib or Imath from the network when it cannot find them; here a package it
# does not find is an error (CMAKE_REQUIRE_FIND_PACKAGE_<name>), and FetchContent
# is disconnected.

set(_pwl_sources ${PELAGON_WINDOWS_SOURCES})
set(_pwl_root ${CMAKE_BINARY_DIR}/debian-libraries)
set(_pwl_install ${_pwl_root}/install)
set(_pwl_fetch "run scripts/setup.sh --windows")

find_library(ZLIB_LIBRARY NAMES libz.a
  DOC "zlib for the target: libz-mingw-w64-dev's static library (not the DLL's libz.dll.a)")
find_path(ZLIB_INCLUDE_DIR zlib.h DOC "zlib's headers for the target")
if(NOT ZLIB_LIBRARY OR NOT ZLIB_INCLUDE_DIR)
  message(FATAL_ERROR "zlib for ${PELAGON_MINGW_TRIPLE} (libz.a and zlib.h of libz-mingw-w64-dev) not found: ${_pwl_fetch}")
endif()

# _pwl_source(PACKAGE [MARKER]): the unpacked tree of Debian source package
# PACKAGE (a tree that holds MARKER, default CMakeLists.txt) in
# _pwl_<PACKAGE>_dir, its Debian version in _pwl_<PACKAGE>_version and the
# SHA-256 of its .dsc (which names every file of the package by its hash) in
# _pwl_<PACKAGE>_dsc.
function(_pwl_source package)
  set(marker CMakeLists.txt)
  if(ARGC GREATER 1)
    set(marker ${ARGV1})
  endif()
  file(GLOB dsc ${_pwl_sources}/${package}_*.dsc)
  list(LENGTH dsc count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${_pwl_sources}: expected one ${package}_*.dsc, found ${count}: ${_pwl_fetch}")
  endif()
  file(STRINGS ${dsc} version REGEX "^Version: ")
  string(REGEX REPLACE "^Version: " "" version "${version}")
  # The tree is named after the upstream version: no epoch, no Debian revision.
  string(REGEX REPLACE "^[0-9]+:" "" upstream "${version}")
  string(REGEX REPLACE "-[^-]*$" "" upstream "${upstream}")
  set(dir ${_pwl_sources}/${package}-${upstream})
  if(NOT EXISTS ${dir}/${marker})
    message(FATAL_ERROR "${dsc}: its sources are not unpacked in ${dir}: remove ${_pwl_sources} and ${_pwl_fetch}")
  endif()
  file(SHA256 ${dsc} hash)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dsc})
  set(_pwl_${package}_dir ${dir} PARENT_SCOPE)
  set(_pwl_${package}_version ${version} PARENT_SCOPE)
  set(_pwl_${package}_dsc ${hash} PARENT_SCOPE)
endfunction()

_pwl_source(libpng1.6)
_pwl_source(imath)
_pwl_source(openexr)
_pwl_source(libdeflate libdeflate.h)
set(_pwl_libdeflate_build ${PROJECT_SOURCE_DIR}/cmake/libdeflate)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_pwl_libdeflate_build}/CMakeLists.txt)
set(_pwl_packages libpng1.6 imath openexr libdeflate)

# What every library is configured with: this build's toolchain, static,
# release, no tests, zlib's static library.
set(_pwl_common
  -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX=${_pwl_install}
  -DBUILD_SHARED_LIBS=OFF
  -DBUILD_TESTING=OFF
  -DZLIB_LIBRARY=${ZLIB_LIBRARY}
  -DZLIB_INCLUDE_DIR=${ZLIB_INCLUDE_DIR}
  -DFETCHCONTENT_FULLY_DISCONNECTED=ON
)
set(_pwl_libpng1.6_options -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF)
set(_pwl_imath_options -DPYTHON=OFF -DDOCS=OFF)
set(_pwl_openexr_options
  -DOPENEXR_BUILD_TOOLS=OFF -DOPENEXR_INSTALL_TOOLS=OFF -DOPENEXR_INSTALL_EXAMPLES=OFF -DDOCS=OFF
  -DOPENEXR_INSTALL_PKG_CONFIG=OFF -DOPENEXR_ENABLE_THREADING=ON
  -DOPENEXR_FORCE_INTERNAL_ZLIB=OFF -DOPENEXR_FORCE_INTERNAL_IMATH=OFF -DCMAKE_REQUIRE_FIND_PACKAGE_ZLIB=ON
  -DImath_DIR=${_pwl_install}/lib/cmake/Imath -DCMAKE_REQUIRE_FIND_PACKAGE_Imath=ON
)
set(_pwl_libdeflate_options -DLIBDEFLATE_SOURCE_DIR=${_pwl_libdeflate_dir})
# Where each package's CMake project is: its own tree, but for libdeflate.
foreach(package IN LISTS _pwl_packages)
  set(_pwl_${package}_project ${_pwl_${package}_dir})
endforeach()
set(_pwl_libdeflate_project ${_pwl_libdeflate_build})

# The stamp: everything the libraries' bits depend on. The toolchain file
# includes its neighbours, so all of them count.
get_filename_component(_pwl_toolchains ${CMAKE_TOOLCHAIN_FILE} DIRECTORY)
file(GLOB _pwl_toolchain_files ${_pwl_toolchains}/*.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_pwl_toolchain_files})
set(_pwl_stamp "target ${PELAGON_MINGW_TRIPLE}\n")
# The drivers' version says only "12-posix": their bits tell a compiler update.
foreach(compiler IN ITEMS ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER})
  file(REAL_PATH ${compiler} path)
  file(SHA256 ${path} hash)
  string(APPEND _pwl_stamp "compiler ${compiler} ${hash}\n")
endforeach()
string(APPEND _pwl_stamp "cmake ${CMAKE_VERSION} ${CMAKE_GENERATOR}\n")
foreach(f IN LISTS _pwl_toolchain_files)
  file(SHA256 ${f} hash)
  string(APPEND _pwl_stamp "toolchain ${f} ${hash}\n")
endforeach()
string(APPEND _pwl_stamp "zlib ${ZLIB_LIBRARY} ${ZLIB_INCLUDE_DIR}\n")
string(APPEND _pwl_stamp "common ${_pwl_common}\n")
foreach(package IN LISTS _pwl_packages)
  string(APPEND _pwl_stamp "${package} ${_pwl_${package}_version} ${_pwl_${package}_dsc} ${_pwl_${package}_options}\n")
endforeach()
file(SHA256 ${_pwl_libdeflate_build}/CMakeLists.txt _pwl_hash)
string(APPEND _pwl_stamp "libdeflate build ${_pwl_hash}\n")

set(_pwl_what "libpng ${_pwl_libpng1.6_version}, Imath ${_pwl_imath_version}, OpenEXR ${_pwl_openexr_version} and libdeflate ${_pwl_libdeflate_version} for ${PELAGON_MINGW_TRIPLE}")
set(_pwl_old_stamp "")
if(EXISTS ${_pwl_root}/stamp)
  file(READ ${_pwl_root}/stamp _pwl_old_stamp)
endif()

# _pwl_run(PACKAGE STEP COMMAND...): one step of a library's build, its output
# appended to the library's log; a failure stops the configuration with the
# log's end.
function(_pwl_run package step)
  set(log ${_pwl_root}/${package}.log)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(APPEND ${log} "${out}")
  if(NOT rc EQUAL 0)
    string(LENGTH "${out}" length)
    if(length GREATER 3000)
      math(EXPR from "${length} - 3000")
      string(SUBSTRING "${out}" ${from} -1 out)
    endif()
    message(FATAL_ERROR "${out}\n${package} for ${PELAGON_MINGW_TRIPLE}: ${step} failed (${rc}); the whole log: ${log}")
  endif()
endfunction()

if(_pwl_old_stamp STREQUAL _pwl_stamp)
  message(STATUS "${_pwl_what}: built before, in ${_pwl_install}")
else()
  message(STATUS "${_pwl_what}: building in ${_pwl_root}")
  string(TIMESTAMP _pwl_started "%s" UTC)
  file(REMOVE_RECURSE ${_pwl_root})
  file(MAKE_DIRECTORY ${_pwl_root})
  foreach(package IN LISTS _pwl_packages)
    set(build ${_pwl_root}/${package})
    _pwl_run(${package} configure ${CMAKE_COMMAND} -S ${_pwl_${package}_project} -B ${build} -G ${CMAKE_GENERATOR}
             ${_pwl_common} ${_pwl_${package}_options})
    _pwl_run(${package} build ${CMAKE_COMMAND} --build ${build})
    _pwl_run(${package} install ${CMAKE_COMMAND} --install ${build})
  endforeach()
  file(WRITE ${_pwl_root}/stamp "${_pwl_stamp}")
  string(TIMESTAMP _pwl_finished "%s" UTC)
  math(EXPR _pwl_seconds "${_pwl_finished} - ${_pwl_started}")
  message(STATUS "${_pwl_what}: built in ${_pwl_seconds} s")
endif()

# The project finds them there first: find_package(OpenEXR), find_package(PNG),
# find_library(deflate).
list(PREPEND CMAKE_FIND_ROOT_PATH ${_pwl_install})
