// What the dynamic loader would map of a module, checked from its headers before
// it is loaded. The loader maps every loadable segment of the file into memory;
// one that reaches past the end of a truncated file faults (SIGBUS) the first
// time the loader touches it, instead of giving an error. So the module is read
// first: an ELF header of this machine's class, byte order and architecture, a
// shared object, a program header table inside the file, and every segment's
// bytes inside the file.
#pragma once

#include <string>

namespace pelagon::host {

// Empty when the file at path is a shared object this process could map; else
// what is wrong, as the end of a sentence ("truncated: segment 2 (loadable, file
// bytes 0x1000 to 0x6a8c0) ends past the end of the file (4096 bytes)"). A folder,
// a FIFO, a device or a socket is refused without waiting on it or reading it.
std::string ElfModuleProblem(const std::string& path);

}  // namespace pelagon::host
