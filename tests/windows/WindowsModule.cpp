/*
 * Loads the plug-in module on the first call of Host() and gives every later caller that same
 * host. The other functions reach the module through it, so whichever runs first triggers the
 * load, and a failed load aborts the whole test process.
 */
#include "tests/windows/WindowsModule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>

namespace pelagon::test {

host::HeadlessHost& Host() {
    static host::HeadlessHost* host = [] {
        // Never deleted, so handles and descriptors taken from it last until the process ends.
        auto* h = new host::HeadlessHost();
        std::string error;
        // Beside the program, by its full path.
        const std::string path = host::ProgramPath().substr(0, host::ProgramPath().find_last_of("\\/") + 1) + kModuleFile;
        if (!h->LoadPlugin(path, error)) {
            std::fprintf(stderr, "cannot load %s: %s\n", kModuleFile, error.c_str());
            std::abort();
        }
        return h;
    }();
    return *host;
}

const host::PluginModule& Module() { return *Host().Modules().front(); }

HMODULE ModuleHandle() { return static_cast<HMODULE>(Module().Handle()); }

ClassDesc* Descriptor() { return Module().ClassDescAt(0); }

std::string ModulePath() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(ModuleHandle(), path, MAX_PATH);
    return std::string(path, n);
}

}  // namespace pelagon::test
