# 32-bit Windows (the release-6 deliverable). Arithmetic on the x87 unit, whose
# registers are wider than a float; -ffloat-store rounds every value stored to a
# float variable back to single precision. GCC's temporaries count as variables,
# so each operation on floats is rounded to single precision (twice, which for
# +, -, *, / and sqrt gives the same float as rounding once). No SSE.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(PELAGON_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_FLAGS_INIT "-march=i686 -mfpmath=387 -ffloat-store")
set(CMAKE_CXX_FLAGS_INIT "-march=i686 -mfpmath=387 -ffloat-store")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
