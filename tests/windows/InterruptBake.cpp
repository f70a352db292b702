// interrupt_bake: ends a running pelagon.exe bake without warning, as the
// system does to a process it terminates, and reports what its folder holds
// once the bake and its worker processes are gone.
//
//   interrupt_bake PELAGON.EXE FOLDER FILES [BAKE OPTIONS...]
//
// Starts "PELAGON.EXE bake --out FOLDER OPTIONS...", waits until FOLDER holds at
// least FILES committed files and a temporary (a name starting with "." other
// than the folder's lock .pelagon.lock), then
// terminates the bake (TerminateProcess) and waits for it and the workers it
// started. Prints every temporary left.
// Exit status: 0 none left, 1 some left, 2 the bake could not be caught midway.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Listing {
    int committed = 0;
    std::vector<std::string> temporaries;
};

Listing list(const std::string& folder) {
    Listing listing;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return listing;
    do {
        const std::string name = found.cFileName;
        // The folder's lock and the bake's records are no output and no temporary.
        if (name == "." || name == ".." || name == ".pelagon.lock" || name == "parts") continue;
        if (name[0] == '.') listing.temporaries.push_back(name);
        else ++listing.committed;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return listing;
}

// The processes the bake started, opened so that they can be waited for.
std::vector<HANDLE> childrenOf(DWORD parent) {
    std::vector<HANDLE> children;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return children;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ParentProcessID != parent) continue;
        if (HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID)) children.push_back(child);
    }
    CloseHandle(snapshot);
    return children;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: interrupt_bake PELAGON.EXE FOLDER FILES [BAKE OPTIONS...]\n");
        return 2;
    }
    const std::string folder = argv[2];
    const int files = std::atoi(argv[3]);
    std::string commandLine = std::string("\"") + argv[1] + "\" bake --out \"" + folder + "\"";
    for (int k = 4; k < argc; ++k) commandLine += std::string(" ") + argv[k];
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION bake = {};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &bake)) {
        std::fprintf(stderr, "interrupt_bake: cannot start %s (%lu)\n", argv[1], GetLastError());
        return 2;
    }
    // Until the bake is midway: frames committed, others being written.
    for (;;) {
        const Listing now = list(folder);
        if (now.committed >= files && !now.temporaries.empty()) break;
        if (WaitForSingleObject(bake.hProcess, 5) == WAIT_OBJECT_0) {
            std::fprintf(stderr, "interrupt_bake: the bake ended before it held %d files and a temporary\n", files);
            return 2;
        }
    }
    std::vector<HANDLE> workers = childrenOf(bake.dwProcessId);
    TerminateProcess(bake.hProcess, 1);
    WaitForSingleObject(bake.hProcess, INFINITE);
    for (HANDLE worker : workers) WaitForSingleObject(worker, INFINITE);
    const Listing left = list(folder);
    std::printf("interrupted with %zu worker processes; %d files committed, %zu temporaries left\n", workers.size(),
                left.committed, left.temporaries.size());
    for (const std::string& name : left.temporaries) std::printf("left: %s\n", name.c_str());
    return left.temporaries.empty() ? 0 : 1;
}
