#!/bin/sh
# Runs a Windows program of a cross build under Wine, headless and quiet:
#   wine-run.sh PROGRAM.exe [ARGS...]
# The prefix is WINEPREFIX, by default the folder "wine" of the build tree that
# holds PROGRAM (<build>/bin/PROGRAM.exe -> <build>/wine). No Mono or Gecko
# installer dialogs, no debug channels.
set -e
program=$1
shift
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX=$(cd "$(dirname "$program")/.." && pwd)/wine
fi
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$program" "$@"
