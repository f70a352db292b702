// A plug-in module loaded by path, the way the host's loader does it: the file is
// loaded, its entry routine told of the process attach, its four exports
// resolved (by name; on Windows also by ordinal) and its version checked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sdk/ClassDesc.h"
#include "sdk/PluginEntry.h"

namespace pelagon::host {

// LibVersion decoded: (release << 16) | (api << 8) | revision.
struct LibVersionWord {
    unsigned release;
    unsigned api;
    unsigned revision;
};
LibVersionWord DecodeLibVersion(ULONG word);

class PluginModule {
public:
    // Loads the module at path (a bare name is a file in the current folder, not
    // one on the library search path). On Linux its ELF headers and dynamic
    // symbols are checked first (host/ElfCheck.h), so a truncated or foreign file,
    // or a shared object without the plug-in's exports, is refused, never mapped:
    // none of its code runs.
    // On failure returns null and sets error to one line naming the file and what
    // is wrong (missing file, not a regular file, a truncated or foreign ELF file,
    // not a module, a missing export, an unsupported version).
    static std::unique_ptr<PluginModule> Load(const std::string& path, std::string& error);
    // Tells the entry routine of the process detach, then unloads the module.
    ~PluginModule();

    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    const std::string& Path() const { return path_; }
    HINSTANCE Handle() const { return handle_; }

    const char* Description() const { return libDescription_(); }
    int NumberClasses() const { return libNumberClasses_(); }
    ClassDesc* ClassDescAt(int i) const { return libClassDesc_(i); }
    ULONG Version() const { return libVersion_(); }

    // Calls the entry routine as the loader would, e.g. with a thread attach.
    BOOL NotifyEntry(HINSTANCE instance, DWORD reason) const;

private:
    PluginModule() = default;
    std::string path_;
    HINSTANCE handle_ = nullptr;
    LibDescriptionFn libDescription_ = nullptr;
    LibNumberClassesFn libNumberClasses_ = nullptr;
    LibClassDescFn libClassDesc_ = nullptr;
    LibVersionFn libVersion_ = nullptr;
    BOOL (*dllMain_)(HINSTANCE, DWORD, void*) = nullptr;
};

#if !defined(_WIN32)
// The functions a module must export, which Load asks CheckElfModule
// (host/ElfCheck.h) for before it maps the file: the four exports, then the
// entry routine.
const std::vector<std::string>& ElfModuleExports();
#endif

// The entry-routine notifications.
constexpr DWORD kProcessDetach = 0;
constexpr DWORD kProcessAttach = 1;
constexpr DWORD kThreadAttach = 2;
constexpr DWORD kThreadDetach = 3;

}  // namespace pelagon::host
