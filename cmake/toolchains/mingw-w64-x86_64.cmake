# 64-bit Windows (the release-9 deliverable). SSE arithmetic in single precision,
# as on the Linux build.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PELAGON_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_FLAGS_INIT "-mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
