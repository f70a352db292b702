#!/bin/sh
# The Wine session of one test run of a cross build:
#   wine-session.sh start BUILD   a virtual display (Xvfb) and a fresh prefix
#                                 BUILD/wine, booted headless
#   wine-session.sh stop BUILD    stops the prefix's Wine server and the display
# Every program of the run reaches both through cmake/toolchains/wine-run.sh.
set -eu
action=$1
build=$2
session=$build/wine-session
export WINEPREFIX="$build/wine"
# Wine turns Windows names into Unix ones in the locale's character set: a
# UTF-8 one, whatever the caller's (a bare environment's C locale would leave
# every name outside ASCII unopenable).
export LC_ALL=C.UTF-8
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

stop() {
  wineserver -k 2>/dev/null || true
  if [ -s "$session/xvfb.pid" ]; then
    kill "$(cat "$session/xvfb.pid")" 2>/dev/null || true
  fi
  rm -rf "$session"
}

case "$action" in
  start)
    if [ -d "$session" ]; then stop; fi
    mkdir -p "$session"
    # Xvfb picks a free display and writes its number.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$session/display" \
      </dev/null >"$session/xvfb.log" 2>&1 &
    echo $! >"$session/xvfb.pid"
    tries=0
    while [ ! -s "$session/display" ]; do
      tries=$((tries + 1))
      if [ $tries -gt 100 ] || ! kill -0 "$(cat "$session/xvfb.pid")" 2>/dev/null; then
        echo "wine-session: Xvfb did not start:" >&2
        cat "$session/xvfb.log" >&2
        exit 1
      fi
      sleep 0.1
    done
    DISPLAY=:$(cat "$session/display")
    export DISPLAY
    # A server left by an interrupted run of this prefix goes first.
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    started=$(date +%s)
    wineboot -i </dev/null >"$session/wineboot.log" 2>&1 || {
      cat "$session/wineboot.log" >&2
      exit 1
    }
    echo "wine-session: prefix $WINEPREFIX booted in $(( $(date +%s) - started )) s on display $DISPLAY"
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: wine-session.sh start|stop BUILD" >&2
    exit 2
    ;;
esac
