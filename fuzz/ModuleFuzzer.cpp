// Any bytes as a plug-in module: CheckElfModule (host/ElfCheck.h) of a memory
// file holding them, asked for the exports the host's loader asks for. Nothing
// is ever mapped or loaded. Promises checked:
//   - either a problem, or the first missing export, or neither; a problem is a
//     short line without control characters, and a missing export is one of the
//     names asked for;
//   - no read past the end of the file: the file is a regular one that can be
//     read, so "cannot read ..." only comes from a read the bounds let through;
//   - what the check answers depends only on the bytes the loader reads: the
//     ELF header, section header 0 for an extended count, the program headers
//     and the loadable segments' file bytes (the dynamic segment is read where
//     a loadable one maps it). The input with every other byte changed gets the
//     same answer.
// The seeds are tests/host/ForeignModule.cpp linked small (-z noseparate-code,
// no build id, stripped): all five exports with each hash table (GNU, DT_HASH,
// both) and each smaller set of exports; the test build's module of all five
// stripped; and copies of one cut short or with its program header count in
// section header 0.
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "host/ElfCheck.h"
#include "host/PluginModule.h"
#include "io/MessageText.h"

using namespace pelagon;
using namespace pelagon::fuzz;

namespace {

using Header = ElfW(Ehdr);
using Segment = ElfW(Phdr);
using Section = ElfW(Shdr);

// The longest problem the check gives is well under this.
constexpr std::size_t kMaxProblemBytes = 256;

// The memory file the check reads, by its /proc path; emptied and refilled for
// each input, gone with the process.
int file = -1;
std::string filePath;

void fill(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(file, 0) != 0) {
        std::perror("fuzz: ftruncate");
        std::abort();
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(file, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) {
            std::perror("fuzz: pwrite");
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
}

host::ElfModuleCheck check(const std::vector<std::uint8_t>& bytes) {
    fill(bytes.data(), bytes.size());
    return host::CheckElfModule(filePath, host::ElfModuleExports());
}

// One line for people: no control character of any kind.
bool plainLine(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

void requirePromises(const host::ElfModuleCheck& result) {
    const std::vector<std::string>& names = host::ElfModuleExports();
    require(result.problem.empty() || result.missing.empty(), "a problem or a missing export, not both",
            result.problem + " / " + result.missing);
    require(plainLine(result.problem), "the problem is one line", io::oneLine(result.problem));
    require(result.problem.size() <= kMaxProblemBytes, "the problem is short", result.problem);
    require(result.problem.rfind("cannot read", 0) != 0, "no read past the end of the file", result.problem);
    require(result.missing.empty() || std::find(names.begin(), names.end(), result.missing) != names.end(),
            "the missing export is one asked for", io::oneLine(result.missing));
}

// Marks [offset, offset + size) of a file of bytes.size() bytes, as far as it lies inside.
void mark(std::vector<bool>& read, std::uint64_t offset, std::uint64_t size) {
    if (offset >= read.size()) return;
    const std::uint64_t end = std::min<std::uint64_t>(read.size(), offset + std::min<std::uint64_t>(size, read.size()));
    std::fill(read.begin() + static_cast<long>(offset), read.begin() + static_cast<long>(end), true);
}

// The bytes the check may read (more, where the headers are damaged): the ELF
// header, section header 0, the program headers within the file, and the file
// bytes of the loadable segments they list.
std::vector<bool> bytesRead(const std::vector<std::uint8_t>& bytes) {
    std::vector<bool> read(bytes.size(), false);
    mark(read, 0, sizeof(Header));
    if (bytes.size() < sizeof(Header)) return read;
    Header h;
    std::memcpy(&h, bytes.data(), sizeof h);
    std::uint64_t count = h.e_phnum;
    if (h.e_phnum == PN_XNUM) {
        mark(read, h.e_shoff, sizeof(Section));
        if (h.e_shoff > bytes.size() || bytes.size() - h.e_shoff < sizeof(Section)) return read;
        Section first;
        std::memcpy(&first, bytes.data() + h.e_shoff, sizeof first);
        count = first.sh_info;
    }
    if (h.e_phentsize != sizeof(Segment) || h.e_phoff >= bytes.size()) return read;
    count = std::min<std::uint64_t>(count, (bytes.size() - h.e_phoff) / sizeof(Segment));
    mark(read, h.e_phoff, count * sizeof(Segment));
    for (std::uint64_t i = 0; i < count; ++i) {
        Segment s;
        std::memcpy(&s, bytes.data() + h.e_phoff + i * sizeof s, sizeof s);
        if (s.p_type == PT_LOAD) mark(read, s.p_offset, s.p_filesz);
    }
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    file = memfd_create("pelagon-fuzz-module", MFD_CLOEXEC);
    if (file < 0) {
        std::perror("fuzz: memfd_create");
        std::abort();
    }
    filePath = "/proc/self/fd/" + std::to_string(file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    const host::ElfModuleCheck result = check(bytes);
    requirePromises(result);

    const std::vector<bool> read = bytesRead(bytes);
    if (std::find(read.begin(), read.end(), false) == read.end()) return 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!read[i]) bytes[i] ^= 0xA5u;
    }
    const host::ElfModuleCheck again = check(bytes);
    require(again.problem == result.problem && again.missing == result.missing,
            "the same answer whatever the bytes the loader does not read",
            result.problem + result.missing + " / " + again.problem + again.missing);
    return 0;
}
