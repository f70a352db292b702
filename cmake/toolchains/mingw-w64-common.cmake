# Shared part of the MinGW-w64 toolchains. The including file sets
# PELAGON_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR first.
#
# Debian's cross compilers with the posix thread model. Everything is linked
# statically (libgcc, libstdc++ and libwinpthread), so the libraries and programs
# import only system DLLs and the stand-in SDK's pelagonsdk.dll.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

set(CMAKE_C_COMPILER ${PELAGON_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELAGON_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PELAGON_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PELAGON_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The JSON library is header-only: use the build machine's headers through a
# package of its own (the machine's /usr/include must not reach the target).
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/nlohmann_json CACHE PATH "JSON library for the target")

foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endforeach()

# Programs of the build run under Wine (tests/windows sets the prefix).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
