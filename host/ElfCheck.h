// What the dynamic loader would map of a module, checked from its headers before
// it is loaded. The loader maps every loadable segment of the file into memory;
// one that reaches past the end of a truncated file faults (SIGBUS) the first
// time the loader touches it, instead of giving an error. So the module is read
// first: an ELF header of this machine's class, byte order and architecture, a
// shared object, a program header table inside the file, and every segment's
// bytes inside the file.
//
// Mapping a module runs its constructors, whatever the file is. So the exports
// the host needs are looked up in the file too: the dynamic segment (the last
// one, at its address, as the loader reads it), its symbol table, string table
// and hash table (the symbol count: DT_HASH's chain count, or the end of
// DT_GNU_HASH's last chain), each found through the loadable segments and read
// within them.
#pragma once

#include <string>
#include <vector>

namespace pelagon::host {

struct ElfModuleCheck {
    // Empty when the file is a shared object this process could map; else what
    // is wrong, as the end of a sentence ("truncated: segment 2 (loadable, file
    // bytes 0x1000 to 0x6a8c0) ends past the end of the file (4096 bytes)").
    std::string problem;
    // Else the first of the names asked for that the file does not export as a
    // function (a defined, global or weak, visible function symbol); empty when
    // it exports them all.
    std::string missing;
};

// Checks the file at path. A folder, a FIFO, a device or a socket is refused
// without waiting on it or reading it.
ElfModuleCheck CheckElfModule(const std::string& path, const std::vector<std::string>& exports);

}  // namespace pelagon::host
