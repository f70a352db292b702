// Stand-ins for the Windows calls of the module, for builds without Windows.
#include "plugin/WinApi.h"

#include <cstring>

#include "plugin/StringTable.h"

int LoadStringA(HINSTANCE instance, unsigned id, char* buffer, int bufferMax) {
    if (!instance || !buffer || bufferMax <= 0) return 0;
    const char* text = nullptr;
#define PELAGON_FIND_STRING(entryId, entryText) \
    if (id == (entryId)) text = (entryText);
    PELAGON_STRING_TABLE(PELAGON_FIND_STRING)
#undef PELAGON_FIND_STRING
    if (!text) {
        buffer[0] = '\0';
        return 0;
    }
    // Like the system call: copy what fits, always terminate, count the copied.
    std::size_t n = std::strlen(text);
    if (n > static_cast<std::size_t>(bufferMax - 1)) n = static_cast<std::size_t>(bufferMax - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

BOOL DisableThreadLibraryCalls(HINSTANCE instance) { return instance != nullptr; }

void InitCommonControls() {}
