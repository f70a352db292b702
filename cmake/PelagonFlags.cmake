# One interface target carries the flags every target of the project builds with.
# The results must be reproducible to the bit: no contraction of a*b+c into fused
# multiply-adds and no fast-math reassociation, whatever the compiler's defaults.
add_library(pelagon_flags INTERFACE)
add_library(Pelagon::flags ALIAS pelagon_flags)
target_compile_features(pelagon_flags INTERFACE cxx_std_17)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(pelagon_flags INTERFACE
    -ffp-contract=off -fno-fast-math
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
endif()
if(PELAGON_FAULT_INJECTION)
  target_compile_definitions(pelagon_flags INTERFACE PELAGON_FAULT_INJECTION=1)
endif()
# Which host release the plug-in sources are compiled for (plugin/HostRelease.h).
target_compile_definitions(pelagon_flags INTERFACE PELAGON_HOST_RELEASE=${PELAGON_HOST_RELEASE})
