#include "tools/bake/run/Terminal.h"

#include <io.h>
#include <windows.h>

namespace pelagon::bake {

bool isTerminal(std::FILE* stream) {
    // _isatty says yes to every character device, NUL among them.
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &mode) != 0;
}

std::string lineRest(std::size_t length, std::size_t previous) {
    return std::string(previous > length ? previous - length : 0, ' ');
}

}  // namespace pelagon::bake
