/*
 * Decides from the headers alone whether a module could be mapped, and returns the first problem
 * found as text, or an empty string. ElfModuleProblem settles what kind of file the path is, opens
 * it and passes the descriptor and size to problemOf. That goes from the identification bytes to
 * the full header, the program header table and then each segment. Each step relies on the ones
 * before it, so their order matters. Offsets and counts come from the file itself and are compared
 * with its size before they are used.
 */
#include "host/ElfCheck.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "io/FileKind.h"

namespace pelagon::host {

namespace {

using Header = ElfW(Ehdr);
using Segment = ElfW(Phdr);
using Section = ElfW(Shdr);

#if defined(__x86_64__)
constexpr unsigned kMachine = EM_X86_64;
#elif defined(__i386__)
constexpr unsigned kMachine = EM_386;
#elif defined(__aarch64__)
constexpr unsigned kMachine = EM_AARCH64;
#elif defined(__arm__)
constexpr unsigned kMachine = EM_ARM;
#elif defined(__riscv)
constexpr unsigned kMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr unsigned kMachine = EM_PPC64;
#else
constexpr unsigned kMachine = EM_NONE;  // not checked
#endif

// The pointer size of this build stands for the class, since a process can load only modules of
// its own width.
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kData = ELFDATA2LSB;
#else
constexpr unsigned char kData = ELFDATA2MSB;
#endif

std::string machineName(unsigned m) {
    switch (m) {
    case EM_X86_64: return "x86-64";
    case EM_386: return "i386";
    case EM_AARCH64: return "AArch64";
    case EM_ARM: return "ARM";
    case EM_RISCV: return "RISC-V";
    case EM_PPC64: return "PowerPC 64";
    default: return "machine " + std::to_string(m);
    }
}

std::string hex(unsigned long long v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", v);
    return text;
}

std::string segmentName(std::uint32_t type) {
    switch (type) {
    case PT_LOAD: return "loadable";
    case PT_DYNAMIC: return "dynamic";
    case PT_INTERP: return "interpreter";
    case PT_NOTE: return "note";
    case PT_TLS: return "thread-local";
    case PT_GNU_EH_FRAME: return "unwind table";
    case PT_GNU_RELRO: return "relocation read-only";
    case PT_GNU_PROPERTY: return "property";
    default: return "type " + hex(type);
    }
}

// Reads exactly size bytes at offset; false on a short read.
bool readAt(int fd, void* out, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<unsigned char*>(out);
    while (size > 0) {
        // pread takes its own offset and leaves the descriptor's position alone, so reads can come
        // in any order. A result of 0 means the end of the file and counts as failure.
        ssize_t n = pread(fd, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Whether [offset, offset + size) lies within a file of fileSize bytes.
bool inside(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    // Written without offset + size, which could wrap: offset 0x10 with size 0xffffffffffffffff
    // would sum to 0xf and seem to fit. The first test keeps the subtraction from going below
    // zero. An empty range ending exactly at fileSize is inside.
    return offset <= fileSize && size <= fileSize - offset;
}

// Owns one descriptor and closes it on every return path. Copying is disabled because two owners
// would close it twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string problemOf(int fd, std::uint64_t fileSize) {
    const std::string size = " (" + std::to_string(fileSize) + " bytes)";
    Header h{};
    // Only the identification bytes are read at first. Their layout is the same in both classes,
    // while the rest of the header depends on the class they state.
    if (fileSize < EI_NIDENT || !readAt(fd, h.e_ident, EI_NIDENT, 0) ||
        std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0) {
        return "not an ELF file";
    }
    if (h.e_ident[EI_CLASS] != kClass) {
        const unsigned c = h.e_ident[EI_CLASS];
        const std::string what = c == ELFCLASS32   ? "32-bit class"
                                 : c == ELFCLASS64 ? "64-bit class"
                                                   : "unknown class " + std::to_string(c);
        return "an ELF file of " + what + "; this program loads " + (kClass == ELFCLASS64 ? "64" : "32") + "-bit modules";
    }
    // Must come before any field wider than a byte is used, since those are read in this machine's
    // order.
    if (h.e_ident[EI_DATA] != kData) return "an ELF file of the other byte order";
    if (fileSize < sizeof h || !readAt(fd, &h, sizeof h, 0))
        return "truncated: the ELF header ends past the end of the file" + size;
    // Position-independent executables also carry ET_DYN, so they pass this test.
    if (h.e_type != ET_DYN) {
        return std::string("an ELF ") +
               (h.e_type == ET_EXEC ? "executable" : h.e_type == ET_REL ? "object file" : "file of type " + hex(h.e_type)) +
               ", not a shared object";
    }
    if (kMachine != EM_NONE && h.e_machine != kMachine) {
        return "built for " + machineName(h.e_machine) + "; this program runs on " + machineName(kMachine);
    }
    // The table is read below as an array of Segment, which works only if the file's entries have
    // that very size.
    if (h.e_phentsize != sizeof(Segment))
        return "damaged ELF header: program headers of " + std::to_string(h.e_phentsize) + " bytes";
    // More than PN_XNUM - 1 entries: the count is in section header 0.
    std::uint64_t count = h.e_phnum;
    // e_phnum has 16 bits, so PN_XNUM marks a count too large for it, and sh_info of the first
    // section header holds the real one.
    if (h.e_phnum == PN_XNUM) {
        Section first{};
        if (h.e_shentsize != sizeof first || !inside(h.e_shoff, sizeof first, fileSize) ||
            !readAt(fd, &first, sizeof first, h.e_shoff)) {
            return "truncated or damaged: the program header count lies past the end of the file" + size;
        }
        count = first.sh_info;
    }
    if (count == 0) return "damaged: no program headers";
    // Dividing first keeps count * sizeof(Segment) from overflowing and bounds the allocation
    // below by the file's size. With 56-byte entries, a 4096-byte file can claim at most 73.
    if (count > fileSize / sizeof(Segment) || !inside(h.e_phoff, count * sizeof(Segment), fileSize)) {
        return "truncated: the program header table (file bytes " + hex(h.e_phoff) + ", " + std::to_string(count) +
               " entries) ends past the end of the file" + size;
    }
    std::vector<Segment> segments(count);
    if (!readAt(fd, segments.data(), count * sizeof(Segment), h.e_phoff)) return "cannot read the program headers";
    bool loadable = false;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        // The other fields of an unused entry have no meaning, so they are not checked.
        if (s.p_type == PT_NULL) continue;
        // The parenthesis stays open here; each message that uses this text closes it.
        const std::string which = "segment " + std::to_string(i) + " (" + segmentName(s.p_type);
        if (!inside(s.p_offset, s.p_filesz, fileSize)) {
            // The cast widens the sum to 64 bits, so on a 32-bit build the end shown in the
            // message doesn't wrap.
            return "truncated: " + which + ", file bytes " + hex(s.p_offset) + " to " +
                   hex(static_cast<unsigned long long>(s.p_offset) + s.p_filesz) + ") ends past the end of the file" + size;
        }
        if (s.p_type == PT_LOAD) {
            loadable = true;
            // Memory beyond the file's bytes is filled with zeros, so p_memsz may be larger than
            // p_filesz but not smaller.
            if (s.p_filesz > s.p_memsz) return "damaged: " + which + ") holds more bytes in the file than in memory";
        }
    }
    if (!loadable) return "damaged: no loadable segment";
    return {};
}

}  // namespace

std::string ElfModuleProblem(const std::string& path) {
    // The kind first, so that a FIFO or a device is never opened.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec) return ec.message();
    if (status.type() == std::filesystem::file_type::directory) return "is a folder";
    if (status.type() != std::filesystem::file_type::regular) return "not a regular file but " + io::FileKindName(status.type());
    // The path may have come to name something else since the kind was checked. O_NONBLOCK keeps
    // the open from waiting on a FIFO, and O_NOCTTY keeps a terminal from becoming the controlling
    // one.
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return std::strerror(errno);
    // Kind and size are taken from the open descriptor, so they describe the very file that
    // problemOf reads.
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) return std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return problemOf(fd.get(), static_cast<std::uint64_t>(st.st_size));
}

}  // namespace pelagon::host
