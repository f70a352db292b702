#!/usr/bin/env bash
# Sourced by the bake tests that hold a bake still; the sourcing script
# defines give_up WHAT (fails the case and ends it).
# shellcheck shell=bash disable=SC2317
#
# Holding a bake still at a known point, for the cases that signal, kill or
# race it: a FIFO at one of its output paths, which a bake writes into in place
# (never replaces, never removes). Each FIFO has a reader of its own that
# shrinks the pipe to a page and reads nothing until released, so that a worker
# writing a file longer than that (an OBJ frame of grid 3 or more) blocks in
# the write. Any number of outputs may be held at once.
#   hold PATH...           makes each FIFO and its reader, before the bake starts
#   wait_held PID PATH...  until a worker of the bake PID writes into each one
#   release PATH...        each reader takes the rest and ends once the bake has
#                          closed the file (the FIFO stays)
#   hold_lost PATH...      as hold, but once a worker writes into it the FIFO is
#                          removed, so that whatever bakes the frame next makes
#                          a file of its own there; the held worker's bytes are
#                          never read, and the reader ends once no process has
#                          the FIFO open any more (the worker killed). For the
#                          cases that kill or stop a bake and need no release.
# What does not come about (the bake or a reader ends first, or $hold_seconds
# pass) fails the case, naming it, and ends it: what follows would wait on a
# bake that is not where the case put it.
hold_seconds=120
declare -A held_reader=() held_flag=()
held_count=0

# await WHAT PID COMMAND...: until COMMAND succeeds, while the process PID (if
# one is given) runs.
await() {
    local what=$1 pid=$2 tries=$((hold_seconds * 20))
    shift 2
    until "$@"; do
        [[ -n $pid ]] && ! kill -0 "$pid" 2>/dev/null && give_up "$what: process $pid ended first"
        ((tries-- > 0)) || give_up "$what: not within $hold_seconds s"
        sleep 0.05
    done
}
gone() { ! kill -0 "$1" 2>/dev/null; }

hold() { hold_as held "$@"; }
hold_lost() { hold_as lost "$@"; }
hold_as() {
    local mode=$1 path flag
    shift
    for path in "$@"; do
        flag=held.$((held_count += 1))
        mkfifo "$path" || give_up "cannot make the FIFO $path"
        python3 - "$path" "$flag" "$mode" <<'EOF' &
import fcntl, os, select, signal, sys
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGUSR1})
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)
fcntl.fcntl(fd, 1031, 4096)  # F_SETPIPE_SZ
open(sys.argv[2] + ".ready", "w").close()
watch = select.poll()
watch.register(fd, select.POLLIN)
watch.poll()
if sys.argv[3] == "lost":
    os.unlink(sys.argv[1])
open(sys.argv[2] + ".writing", "w").close()
if sys.argv[3] == "lost":
    # Only the hang-up of the last writer, not the bytes waiting.
    watch.modify(fd, 0)
    while not watch.poll()[0][1] & select.POLLHUP:
        pass
    sys.exit(0)
signal.sigwait({signal.SIGUSR1})
os.set_blocking(fd, True)
while os.read(fd, 65536):
    pass
EOF
        held_reader[$path]=$!
        held_flag[$path]=$flag
        await "the reader of $path opening it" "${held_reader[$path]}" test -e "$flag.ready"
    done
}
wait_held() {
    local pid=$1 path
    shift
    for path in "$@"; do
        await "a worker of the bake writing into $path" "$pid" test -e "${held_flag[$path]}.writing"
    done
}
release() {
    local path reader
    for path in "$@"; do
        reader=${held_reader[$path]}
        # A reader that saw no writer is ended as it is.
        if [[ -e ${held_flag[$path]}.writing ]]; then kill -USR1 "$reader"; else kill -TERM "$reader"; fi
    done
    for path in "$@"; do
        reader=${held_reader[$path]}
        await "the end of what the bake wrote into $path" "" gone "$reader"
        wait "$reader" 2>/dev/null
        unset 'held_reader[$path]' 'held_flag[$path]'
    done
}
