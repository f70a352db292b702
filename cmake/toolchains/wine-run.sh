#!/bin/sh
# Runs a Windows program of a cross build under Wine, headless and quiet:
#   wine-run.sh PROGRAM.exe [ARGS...]
# The build tree is the folder above the program's (<build>/bin/PROGRAM.exe).
# Its Wine prefix is <build>/wine unless WINEPREFIX is set, and while the test
# session runs its virtual display (tests/windows/wine-session.sh), the program
# draws there, whatever DISPLAY says: the prefix's desktop lives on it. No Mono
# or Gecko installer dialogs, no debug channels.
set -e
program=$1
shift
build=$(cd "$(dirname "$program")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$build/wine}"
# Wine turns Windows names into Unix ones in the locale's character set: a
# UTF-8 one, whatever the caller's (a bare environment's C locale would leave
# every name outside ASCII unopenable).
export LC_ALL=C.UTF-8
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ -s "$build/wine-session/display" ]; then
  DISPLAY=:$(cat "$build/wine-session/display")
  export DISPLAY
fi
exec wine "$program" "$@"
