#include "host/PluginModule.h"

#include <cstdint>
#include <string>

#include "sdk/ConstructionLog.h"

#if defined(_WIN32)
#  include <windows.h>

#  include "host/win/ModuleFile.h"
#else
#  include <dlfcn.h>

#  include "host/ElfCheck.h"
#endif

namespace pelagon::host {

LibVersionWord DecodeLibVersion(ULONG word) {
    // For example 0x23281500 gives release 0x2328 = 9000, API 0x15 = 21 and revision 0.
    return LibVersionWord{static_cast<unsigned>((word >> 16) & 0xFFFFu), static_cast<unsigned>((word >> 8) & 0xFFu),
                          static_cast<unsigned>(word & 0xFFu)};
}

namespace {

// The releases this host loads: release 9 (API 21) and release 6 (API 13).
bool supported(const LibVersionWord& v) {
    return (v.release == 9000 && v.api == 21) || (v.release == 6000 && v.api == 13);
}

// The module's exports, at ordinals 1 to 4, and on Linux its entry routine,
// which the Windows loader finds in the image's headers instead.
constexpr const char* kExportNames[] = {"LibDescription", "LibNumberClasses", "LibClassDesc", "LibVersion"};
constexpr const char* kEntryName = "DllMain";

std::string missingExport(const char* name) {
    return std::string(name == std::string(kEntryName) ? "entry routine " : "export ") + name + " is missing";
}

#if defined(_WIN32)
void* symbol(HINSTANCE h, const char* name) { return reinterpret_cast<void*>(GetProcAddress(h, name)); }
void* symbolByOrdinal(HINSTANCE h, int ordinal) {
    return reinterpret_cast<void*>(GetProcAddress(h, MAKEINTRESOURCEA(ordinal)));
}
#else
void* symbol(HINSTANCE h, const char* name) { return dlsym(h, name); }
std::string lastError() {
    const char* e = dlerror();
    return e ? e : "unknown error";
}
#endif

}  // namespace

#if !defined(_WIN32)
const std::vector<std::string>& ElfModuleExports() {
    static const std::vector<std::string> names = {kExportNames[0], kExportNames[1], kExportNames[2], kExportNames[3],
                                                   kEntryName};
    return names;
}
#endif

std::unique_ptr<PluginModule> PluginModule::Load(const std::string& path, std::string& error) {
    std::unique_ptr<PluginModule> module(new PluginModule());
    module->path_ = path;
#if defined(_WIN32)
    // The file named, checked for its kind and its exports and loaded by its
    // full path: its entry routine runs only for a DLL that exports the four.
    std::string problem, missing;
    HINSTANCE h = LoadModuleFile(path, {kExportNames[0], kExportNames[1], kExportNames[2], kExportNames[3]}, problem,
                                 missing);
    if (!missing.empty()) {
        error = path + ": not a plug-in module: " + missingExport(missing.c_str());
        return nullptr;
    }
    if (!h) {
        error = path + ": cannot load the plug-in module: " + problem;
        return nullptr;
    }
#else
    // The loader would fault on a truncated file rather than refuse it, and
    // mapping a file runs its constructors: what is not the plug-in is refused
    // from its symbols first.
    const ElfModuleCheck check = CheckElfModule(path, ElfModuleExports());
    if (!check.problem.empty()) {
        error = path + ": cannot load the plug-in module: " + check.problem;
        return nullptr;
    }
    if (!check.missing.empty()) {
        error = path + ": not a plug-in module: " + missingExport(check.missing.c_str());
        return nullptr;
    }
    // The file named, never one found on the library search path.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    HINSTANCE h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        error = path + ": cannot load the plug-in module: " + lastError();
        return nullptr;
    }
#endif
    module->handle_ = h;

    struct Export {
        const char* name;
        int ordinal;
        void** slot;
    };
    Export exports[] = {
        {kExportNames[0], 1, reinterpret_cast<void**>(&module->libDescription_)},
        {kExportNames[1], 2, reinterpret_cast<void**>(&module->libNumberClasses_)},
        {kExportNames[2], 3, reinterpret_cast<void**>(&module->libClassDesc_)},
        {kExportNames[3], 4, reinterpret_cast<void**>(&module->libVersion_)},
    };
    for (const Export& e : exports) {
        *e.slot = symbol(h, e.name);
#if defined(_WIN32)
        if (*e.slot && symbolByOrdinal(h, e.ordinal) != *e.slot) {
            error = path + ": export " + e.name + " is not at ordinal " + std::to_string(e.ordinal);
            return nullptr;
        }
#endif
        if (!*e.slot) {
            error = path + ": not a plug-in module: " + missingExport(e.name);
            return nullptr;
        }
    }
#if !defined(_WIN32)
    // The Windows loader runs the entry routine itself; here the host does.
    module->dllMain_ = reinterpret_cast<BOOL (*)(HINSTANCE, DWORD, void*)>(symbol(h, kEntryName));
    if (!module->dllMain_) {
        error = path + ": not a plug-in module: " + missingExport(kEntryName);
        return nullptr;
    }
    RecordConstruction("DllMain");
    module->dllMain_(h, kProcessAttach, nullptr);
#endif

    LibVersionWord v = DecodeLibVersion(module->Version());
    if (!supported(v)) {
        error = path + ": built for host release " + std::to_string(v.release) + ", API " + std::to_string(v.api) +
                "; this host loads release 9000 (API 21) and 6000 (API 13)";
        return nullptr;
    }
    return module;
}

PluginModule::~PluginModule() {
    if (!handle_) return;
#if defined(_WIN32)
    FreeLibrary(handle_);
#else
    // The detach must come before dlclose, which may unmap the routine's code.
    if (dllMain_) dllMain_(handle_, kProcessDetach, nullptr);
    dlclose(handle_);
#endif
}

BOOL PluginModule::NotifyEntry(HINSTANCE instance, DWORD reason) const {
#if defined(_WIN32)
    // A library exports no entry routine: the loader finds it in the image's
    // headers. The entry point is the runtime's start-up routine, which passes
    // every notification on to DllMain.
    using Entry = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
    // A Windows module handle is the address at which the image is mapped, so the headers can be
    // read straight from it.
    const auto* image = reinterpret_cast<const unsigned char*>(handle_);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return FALSE;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.AddressOfEntryPoint == 0) return FALSE;
    // AddressOfEntryPoint is an offset from the image base, not an address; zero, refused above,
    // means the image has no entry point.
    auto entry = reinterpret_cast<Entry>(
        reinterpret_cast<std::uintptr_t>(image + nt->OptionalHeader.AddressOfEntryPoint));
    return entry(instance, reason, nullptr);
#else
    return dllMain_ ? dllMain_(instance, reason, nullptr) : FALSE;
#endif
}

}  // namespace pelagon::host
