# One interface target carries the flags every target of the project builds with.
# The results must be reproducible to the bit: no contraction of a*b+c into fused
# multiply-adds and no fast-math reassociation, whatever the compiler's defaults.
add_library(pelagon_flags INTERFACE)
add_library(Pelagon::flags ALIAS pelagon_flags)
target_compile_features(pelagon_flags INTERFACE cxx_std_17)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # C and C++ only: a resource compiler takes none of these. The warnings are
  # the project's own: programs built against the installed package
  # (Pelagon::flags) get only the floating-point options.
  target_compile_options(pelagon_flags INTERFACE
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffp-contract=off;-fno-fast-math>"
    "$<BUILD_INTERFACE:$<$<COMPILE_LANGUAGE:C,CXX>:\
-Wall;-Wextra;-Wpedantic;-Wshadow;-Wconversion;-Wno-sign-conversion>>")
endif()
# Which host release the plug-in sources are compiled for (object/ModuleServices.h).
target_compile_definitions(pelagon_flags INTERFACE PELAGON_HOST_RELEASE=${PELAGON_HOST_RELEASE})

# Sanitizer builds (the asan and fuzz presets): PELAGON_SANITIZE lists the
# sanitizers, e.g. "address,undefined". Every report stops the program, so a
# test or a fuzz run fails on the first one. The sanitizers add checks only;
# they change no arithmetic.
set(PELAGON_SANITIZE "" CACHE STRING "Sanitizers every target is built with (empty: none), e.g. address,undefined")
if(PELAGON_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "PELAGON_SANITIZE needs GCC or Clang")
  endif()
  target_compile_options(pelagon_flags INTERFACE
    -fsanitize=${PELAGON_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(pelagon_flags INTERFACE -fsanitize=${PELAGON_SANITIZE})
endif()

# Fuzz builds (the fuzz preset, Clang): every target carries libFuzzer's
# coverage instrumentation; only the targets in fuzz/ link the fuzzer itself.
if(PELAGON_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PELAGON_FUZZ needs Clang (libFuzzer)")
  endif()
  target_compile_options(pelagon_flags INTERFACE "$<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=fuzzer-no-link>")
endif()
