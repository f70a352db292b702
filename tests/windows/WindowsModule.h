// The deliverable of this build, loaded once by file name through the headless
// host as the host's loader loads it, and what the tests expect of it.
#pragma once

#include <windows.h>

#include <string>

#include "host/HeadlessHost.h"

namespace pelagon::test {

// "Pelagon9.dlo" (64-bit, release 9) or "Pelagon.dlo" (32-bit, release 6).
constexpr const char* kModuleFile = PELAGON_PLUGIN_FILE;
constexpr bool kRelease6 = PELAGON_HOST_RELEASE == 6;

// The process-wide host with the module loaded (the test fails if it cannot).
host::HeadlessHost& Host();
const host::PluginModule& Module();
HMODULE ModuleHandle();
ClassDesc* Descriptor();
// The full path the system loaded the module from.
std::string ModulePath();

// An object made through the descriptor, deleted at the end of the scope.
class ScopedObject {
public:
    explicit ScopedObject(SimpleObject* o) : object(o) {}
    ScopedObject() : ScopedObject(Host().CreateObject(Descriptor())) {}
    ~ScopedObject() {
        if (object) Host().Delete(object);
    }
    ScopedObject(const ScopedObject&) = delete;
    ScopedObject& operator=(const ScopedObject&) = delete;
    SimpleObject* operator->() const { return object; }
    SimpleObject* get() const { return object; }
    SimpleObject* object;
};

}  // namespace pelagon::test
