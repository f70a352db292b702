# 32-bit Windows (the release-6 deliverable). Arithmetic on the x87 unit: its
# registers keep wider intermediates, and -ffloat-store rounds every value stored
# to a float variable back to single precision (within one expression the wider
# value is kept). No SSE.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(PELAGON_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_FLAGS_INIT "-march=i686 -mfpmath=387 -ffloat-store")
set(CMAKE_CXX_FLAGS_INIT "-march=i686 -mfpmath=387 -ffloat-store")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
