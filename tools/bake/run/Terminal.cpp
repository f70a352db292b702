/*
 * Asks POSIX whether a stream is a terminal, and clears whatever its length.
 */
#include "tools/bake/run/Terminal.h"

#include <unistd.h>

namespace pelagon::bake {

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

std::string lineRest(std::size_t, std::size_t) { return "\033[K"; }

}  // namespace pelagon::bake
