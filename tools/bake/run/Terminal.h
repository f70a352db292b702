// The terminal the progress bar draws on: whether a stream is one, and how a
// line redrawn in place hides what is left of the longer line it replaces.
// POSIX terminals clear to the end of the line ("\033[K", Terminal.cpp); a
// Windows console shows escape sequences as text unless it was switched to
// them, so the bar pads with spaces there (win/Terminal.cpp).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace pelagon::bake {

// Whether the stream is an interactive terminal (on Windows: a console, not a
// file, a pipe or NUL).
bool isTerminal(std::FILE* stream);

// What follows a redrawn line of `length` characters after one of `previous`.
std::string lineRest(std::size_t length, std::size_t previous);

}  // namespace pelagon::bake
