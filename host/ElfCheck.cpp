/*
 * Decides from a file's bytes alone whether it is an ELF shared object for this process's machine
 * that exports the wanted functions; the module is never mapped or loaded. CheckElfModule opens
 * the file, headerProblem validates the header and fills the segment list, and exportsProblem uses
 * that list to find the dynamic segment, count the symbols through a hash table and compare their
 * names. The order matters: headerProblem has shown that the segments' file ranges lie in the
 * file, so later steps only test virtual addresses against loadable segments. Each step returns
 * its problem as text, where empty means passed, and the first problem ends the check.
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
#include <optional>
#include <system_error>
#include <vector>

#include "io/FileKind.h"

namespace pelagon::host {

namespace {

using Header = ElfW(Ehdr);
using Segment = ElfW(Phdr);
using Section = ElfW(Shdr);
using Dynamic = ElfW(Dyn);
using Symbol = ElfW(Sym);
// A word of the hash tables (4 bytes on every machine above).
using HashWord = std::uint32_t;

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
// EM_NONE makes headerProblem skip the machine comparison; its other checks still apply on such a
// build.
constexpr unsigned kMachine = EM_NONE;  // not checked
#endif

// Follows the pointer size of this build, as ElfW does when it picks the struct layouts, so a file
// of this class can be read straight into those structs.
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// File fields are used without swapping bytes, so headerProblem refuses the other order before it
// reads any field wider than a byte.
constexpr unsigned char kData = ELFDATA2LSB;
#else
constexpr unsigned char kData = ELFDATA2MSB;
#endif

// An unlisted machine keeps its number, so the message still tells which one: 8 gives "machine 8".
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
    // The longest 64-bit value takes "0x", 16 digits and the terminator, 19 characters in all.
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
        // pread leaves the descriptor's own position alone, so the tables can be read in any
        // order.
        ssize_t n = pread(fd, bytes, size, static_cast<off_t>(offset));
        // A signal can interrupt the call before any byte arrives; that is no failure, so the same
        // range is tried again.
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended early, which can still happen after the bounds checks if the
        // file shrinks meanwhile.
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Whether [offset, offset + size) lies within a file of fileSize bytes.
bool inside(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    // Subtracts instead of adding, so a huge offset cannot wrap. With a 100-byte file, offset 2^64
    // - 8 and size 16 would add up to 8, but the first test already refuses it. An empty range at
    // the very end counts as inside.
    return offset <= fileSize && size <= fileSize - offset;
}

// Owns one descriptor, so each way out of the check closes it. Copying is deleted because two
// owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        // A failed open leaves a negative number here, with nothing to close.
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The file's header and segments; the segments in segments.
std::string headerProblem(int fd, std::uint64_t fileSize, std::vector<Segment>& segments) {
    const std::string size = " (" + std::to_string(fileSize) + " bytes)";
    Header h{};
    // Only the identification bytes are read first, because they are laid out alike in both
    // classes. The rest of the header has a layout that depends on the class and byte order they
    // state.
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
    if (h.e_ident[EI_DATA] != kData) return "an ELF file of the other byte order";
    // A file with good identification bytes but cut within the header, say at 40 bytes, is
    // reported here as truncated rather than as no ELF file.
    if (fileSize < sizeof h || !readAt(fd, &h, sizeof h, 0))
        return "truncated: the ELF header ends past the end of the file" + size;
    if (h.e_type != ET_DYN) {
        return std::string("an ELF ") +
               (h.e_type == ET_EXEC ? "executable" : h.e_type == ET_REL ? "object file" : "file of type " + hex(h.e_type)) +
               ", not a shared object";
    }
    if (kMachine != EM_NONE && h.e_machine != kMachine) {
        return "built for " + machineName(h.e_machine) + "; this program runs on " + machineName(kMachine);
    }
    // The table is read as an array of Segment, so with any other entry size every entry after the
    // first would be read from the wrong place.
    if (h.e_phentsize != sizeof(Segment))
        return "damaged ELF header: program headers of " + std::to_string(h.e_phentsize) + " bytes";
    // More than PN_XNUM - 1 entries: the count is in section header 0.
    std::uint64_t count = h.e_phnum;
    // This is the one case that looks at section headers, so a module without any still passes
    // when its count fits in e_phnum.
    if (h.e_phnum == PN_XNUM) {
        Section first{};
        if (h.e_shentsize != sizeof first || !inside(h.e_shoff, sizeof first, fileSize) ||
            !readAt(fd, &first, sizeof first, h.e_shoff)) {
            return "truncated or damaged: the program header count lies past the end of the file" + size;
        }
        count = first.sh_info;
    }
    if (count == 0) return "damaged: no program headers";
    // The division comes first so that the multiplication cannot wrap, and it also bounds the
    // allocation below. With 56-byte entries, a 560-byte file allows a count of 10 at most.
    if (count > fileSize / sizeof(Segment) || !inside(h.e_phoff, count * sizeof(Segment), fileSize)) {
        return "truncated: the program header table (file bytes " + hex(h.e_phoff) + ", " + std::to_string(count) +
               " entries) ends past the end of the file" + size;
    }
    segments.assign(count, Segment{});
    if (!readAt(fd, segments.data(), count * sizeof(Segment), h.e_phoff)) return "cannot read the program headers";
    bool loadable = false;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        // The other fields of an unused entry have no meaning, so they are not checked.
        if (s.p_type == PT_NULL) continue;
        // The parenthesis stays open here; each message below closes it.
        const std::string which = "segment " + std::to_string(i) + " (" + segmentName(s.p_type);
        if (!inside(s.p_offset, s.p_filesz, fileSize)) {
            return "truncated: " + which + ", file bytes " + hex(s.p_offset) + " to " +
                   hex(static_cast<unsigned long long>(s.p_offset) + s.p_filesz) + ") ends past the end of the file" + size;
        }
        if (s.p_type == PT_LOAD) {
            loadable = true;
            // The reverse is normal: memory beyond the file bytes is filled with zeros, as for
            // uninitialised data.
            if (s.p_filesz > s.p_memsz) return "damaged: " + which + ") holds more bytes in the file than in memory";
        }
    }
    if (!loadable) return "damaged: no loadable segment";
    return {};
}

// Where the bytes at a virtual address lie in the file: the offset and how many
// of the segment's file bytes follow it. The loader maps nothing else of the
// file, and bytes of a segment past its file bytes are zeros.
struct Place {
    std::uint64_t offset = 0;
    std::uint64_t left = 0;
};
// Takes the first loadable segment that fits, in table order. For a segment at file offset 0x1000,
// address 0x3000, with 0x200 file bytes, address 0x3050 gives offset 0x1050 with 0x1b0 bytes left.
std::optional<Place> placeOf(const std::vector<Segment>& segments, std::uint64_t address) {
    for (const Segment& s : segments) {
        // The lower bound is tested before the subtraction, which would otherwise wrap.
        if (s.p_type != PT_LOAD || address < s.p_vaddr || address - s.p_vaddr > s.p_filesz) continue;
        return Place{s.p_offset + (address - s.p_vaddr), s.p_filesz - (address - s.p_vaddr)};
    }
    return std::nullopt;
}

// The file offset of size bytes at address, when the loader maps them all from
// the file.
std::optional<std::uint64_t> mappedOffset(const std::vector<Segment>& segments, std::uint64_t address,
                                          std::uint64_t size) {
    const std::optional<Place> place = placeOf(segments, address);
    // The range must fit in a single segment; one that runs on into a neighbour is refused, since
    // adjacent addresses need not be adjacent in the file.
    if (!place || size > place->left) return std::nullopt;
    return place->offset;
}

std::string outsideTheFile(const char* what, std::uint64_t address, std::uint64_t size) {
    return std::string("damaged: the ") + what + " (" + std::to_string(size) + " bytes at address " + hex(address) +
           ") lies outside the file bytes of the loadable segments";
}

// The dynamic segment's entries that locate the symbols.
struct DynamicTables {
    // Optional keeps an absent tag apart from one whose value is zero. All are virtual addresses
    // except stringBytes, the size of the whole string table, and symbolBytes, the size of one
    // symbol.
    std::optional<std::uint64_t> symbols, strings, stringBytes, symbolBytes, hash, gnuHash;
};

std::string readDynamic(int fd, const std::vector<Segment>& segments, DynamicTables& tables) {
    // The loader takes the last dynamic segment, and reads its entries where a
    // loadable segment maps its address, whatever its file offset says.
    const Segment* dynamic = nullptr;
    for (const Segment& s : segments) {
        if (s.p_type == PT_DYNAMIC) dynamic = &s;
    }
    if (!dynamic) return "damaged: no dynamic segment";
    // Rounds down to whole entries: with 16-byte entries, 40 file bytes count as 32.
    const std::uint64_t entryBytes = dynamic->p_filesz / sizeof(Dynamic) * sizeof(Dynamic);
    const std::optional<std::uint64_t> at = mappedOffset(segments, dynamic->p_vaddr, entryBytes);
    if (!at) return outsideTheFile("dynamic segment", dynamic->p_vaddr, entryBytes);
    std::vector<Dynamic> entries(entryBytes / sizeof(Dynamic));
    if (!readAt(fd, entries.data(), entryBytes, *at)) return "cannot read the dynamic segment";
    bool ended = false;
    for (const Dynamic& d : entries) {
        // Tested outside the switch, where a break would leave only the switch and let entries
        // after the end marker be taken.
        if (d.d_tag == DT_NULL) {
            ended = true;
            break;
        }
        // The loader takes the last entry of a tag.
        switch (d.d_tag) {
        case DT_SYMTAB: tables.symbols = d.d_un.d_ptr; break;
        case DT_STRTAB: tables.strings = d.d_un.d_ptr; break;
        case DT_STRSZ: tables.stringBytes = d.d_un.d_val; break;
        case DT_SYMENT: tables.symbolBytes = d.d_un.d_val; break;
        case DT_HASH: tables.hash = d.d_un.d_ptr; break;
        case DT_GNU_HASH: tables.gnuHash = d.d_un.d_ptr; break;
        default: break;
        }
    }
    if (!ended) return "damaged: the dynamic segment (" + std::to_string(entries.size()) + " entries) has no end entry";
    if (!tables.symbols) return "damaged: the dynamic segment names no symbol table";
    if (!tables.strings || !tables.stringBytes) return "damaged: the dynamic segment names no string table";
    // A missing symbol size is accepted, and the native one is then assumed.
    if (tables.symbolBytes && *tables.symbolBytes != sizeof(Symbol))
        return "damaged: dynamic symbols of " + std::to_string(*tables.symbolBytes) + " bytes";
    // The symbol table does not state its own length, so symbolCount needs one of the hash tables.
    if (!tables.hash && !tables.gnuHash) return "damaged: the dynamic segment names no symbol hash table";
    return {};
}

// The number of dynamic symbols. DT_HASH holds it (its chain count); DT_GNU_HASH
// does not: the symbols it hashes follow the unhashed ones (symbols below its
// symbol offset), bucket by bucket, so the last of them ends the chain of the
// highest bucket, the entry with its low bit set.
std::string symbolCount(int fd, const std::vector<Segment>& segments, const DynamicTables& tables,
                        std::uint64_t& count) {
    // When the module has both tables, the GNU one is used and DT_HASH is not looked at.
    if (tables.gnuHash) {
        HashWord head[4];  // buckets, symbol offset, bloom words, bloom shift
        const std::uint64_t address = *tables.gnuHash;
        std::optional<std::uint64_t> at = mappedOffset(segments, address, sizeof head);
        if (!at || !readAt(fd, head, sizeof head, *at)) return outsideTheFile("GNU hash table", address, sizeof head);
        const std::uint64_t buckets = head[0], first = head[1];
        // Bloom words are as wide as an address. On a 64-bit machine, one bloom word and 3 buckets
        // give 16 + 8 = 24 bytes before the buckets and a size of 36. The counts are widened to 64
        // bits first, so neither sum can wrap.
        const std::uint64_t before = sizeof head + std::uint64_t(head[2]) * sizeof(ElfW(Addr));
        const std::uint64_t size = before + buckets * sizeof(HashWord);
        const std::optional<Place> table = placeOf(segments, address);
        // Must come before the vector below, so that a damaged bucket count cannot ask for more
        // memory than the segment has file bytes.
        if (!table || size > table->left) return outsideTheFile("GNU hash table", address, size);
        std::vector<HashWord> bucket(buckets);
        if (!readAt(fd, bucket.data(), buckets * sizeof(HashWord), table->offset + before))
            return "cannot read the GNU hash table";
        HashWord last = 0;
        // A bucket holds the index of the first symbol of its chain, or 0 when empty.
        for (HashWord b : bucket) last = std::max(last, b);
        // No symbol is hashed, so the table's symbols are just those below the symbol offset.
        if (last == 0) {
            count = first;
            return {};
        }
        // Without this test the subtraction that finds the chain's start would wrap.
        if (last < first)
            return "damaged: a GNU hash bucket names symbol " + std::to_string(last) + ", below its first hashed symbol " +
                   std::to_string(first);
        // The chains follow the buckets, within the same segment.
        const Place chains{table->offset + size, table->left - size};
        // The chain array has one word per hashed symbol and starts at symbol first, so a symbol's
        // word is at its index less first.
        std::uint64_t index = last - first;
        // Reads in blocks, since the chain's length is unknown until its end mark is found.
        std::vector<HashWord> block(1024);
        while (true) {
            const std::uint64_t offset = index * sizeof(HashWord);
            // The comparison guards the unsigned subtraction; past the end there are zero words,
            // which ends the loop below as damage.
            const std::uint64_t words = offset < chains.left ? (chains.left - offset) / sizeof(HashWord) : 0;
            const std::size_t n = std::min<std::uint64_t>(block.size(), words);
            if (n == 0 || !readAt(fd, block.data(), n * sizeof(HashWord), chains.offset + offset))
                return "damaged: the GNU hash chain of symbol " + std::to_string(last) +
                       " runs past the end of its segment";
            for (std::size_t i = 0; i < n; ++i) {
                if (block[i] & 1u) {
                    // The count is one more than the last index. With first 1 and last 5, index is
                    // 4; an end mark at i = 2 belongs to symbol 7, so the count is 8.
                    count = first + index + i + 1;
                    return {};
                }
            }
            index += n;
        }
    }
    HashWord head[2];  // buckets, chains
    // Reached only without a GNU table, and readDynamic has made sure that one of the two is
    // present.
    const std::uint64_t address = *tables.hash;
    std::optional<std::uint64_t> at = mappedOffset(segments, address, sizeof head);
    if (!at || !readAt(fd, head, sizeof head, *at)) return outsideTheFile("hash table", address, sizeof head);
    // Two head words, then one word per bucket and per chain entry: 3 buckets and 8 chains make 13
    // words, 52 bytes. Only the head is read, but the whole table must be mapped.
    const std::uint64_t size = (2 + std::uint64_t(head[0]) + head[1]) * sizeof(HashWord);
    if (!mappedOffset(segments, address, size)) return outsideTheFile("hash table", address, size);
    count = head[1];
    return {};
}

// Whether a dynamic symbol is a function the module exports.
bool exportedFunction(const Symbol& s) {
    // The fields are packed alike in both classes.
    const unsigned binding = ELF64_ST_BIND(s.st_info), visibility = ELF64_ST_VISIBILITY(s.st_other);
    // Local and hidden symbols cannot be looked up from outside the module, and an undefined
    // section marks a function it imports rather than provides.
    return ELF64_ST_TYPE(s.st_info) == STT_FUNC && (binding == STB_GLOBAL || binding == STB_WEAK) &&
           (visibility == STV_DEFAULT || visibility == STV_PROTECTED) && s.st_shndx != SHN_UNDEF;
}

// The first of names that the module's dynamic symbols do not export as a
// function, in missing.
std::string exportsProblem(int fd, const std::vector<Segment>& segments, const std::vector<std::string>& names,
                           std::string& missing) {
    DynamicTables tables;
    // An empty problem also guarantees that symbols, strings and stringBytes are set, which the
    // dereferences below rely on.
    if (std::string problem = readDynamic(fd, segments, tables); !problem.empty()) return problem;
    std::uint64_t count = 0;
    if (std::string problem = symbolCount(fd, segments, tables, count); !problem.empty()) return problem;
    // Both tables lie within the file, so neither is larger than it.
    const std::uint64_t symbolBytes = count * sizeof(Symbol);
    // Both ranges are checked before the vectors are made, so a damaged count or string size is
    // refused instead of allocated.
    const std::optional<std::uint64_t> symbolsAt = mappedOffset(segments, *tables.symbols, symbolBytes);
    if (!symbolsAt) return outsideTheFile("dynamic symbol table", *tables.symbols, symbolBytes);
    const std::optional<std::uint64_t> stringsAt = mappedOffset(segments, *tables.strings, *tables.stringBytes);
    if (!stringsAt) return outsideTheFile("dynamic string table", *tables.strings, *tables.stringBytes);
    std::vector<Symbol> symbols(count);
    std::vector<char> strings(*tables.stringBytes);
    if (!readAt(fd, symbols.data(), symbolBytes, *symbolsAt) || !readAt(fd, strings.data(), strings.size(), *stringsAt))
        return "cannot read the dynamic symbols";
    std::vector<bool> found(names.size(), false);
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const Symbol& s = symbols[i];
        // Applies to every symbol, exported or not, so one bad name offset makes the whole module
        // damaged.
        if (s.st_name >= strings.size())
            return "damaged: dynamic symbol " + std::to_string(i) + " has its name past the end of the string table";
        if (!exportedFunction(s)) continue;
        const char* name = strings.data() + s.st_name;
        const std::size_t room = strings.size() - s.st_name;
        for (std::size_t n = 0; n < names.size(); ++n) {
            const std::string& wanted = names[n];
            // The strict comparison leaves room for the terminator: a 5-letter name needs 6 bytes.
            // The comparison thus stays inside the table even if its last string is unterminated,
            // and the test for the terminator keeps a longer name with the same start from
            // matching.
            if (!found[n] && wanted.size() < room && std::memcmp(name, wanted.data(), wanted.size()) == 0 &&
                name[wanted.size()] == '\0')
                found[n] = true;
        }
    }
    // Goes by the order of names, not of the module's symbols, so the same missing export is
    // reported however the module is laid out.
    for (std::size_t n = 0; n < names.size(); ++n) {
        if (!found[n]) {
            missing = names[n];
            break;
        }
    }
    // A missing export is not a problem in this sense; it is told through missing alone, so the
    // two are never both set.
    return {};
}

}  // namespace

// With an empty list of exports the tables are still checked, and missing stays empty.
ElfModuleCheck CheckElfModule(const std::string& path, const std::vector<std::string>& exports) {
    ElfModuleCheck check;
    // The kind first, so that a FIFO or a device is never opened.
    std::error_code ec;
    // Follows symbolic links, so a link is judged by the file it leads to.
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec) {
        check.problem = ec.message();
    } else if (status.type() == std::filesystem::file_type::directory) {
        check.problem = "is a folder";
    } else if (status.type() != std::filesystem::file_type::regular) {
        check.problem = "not a regular file but " + io::FileKindName(status.type());
    } else {
        // The path may lead to something else by now. O_NONBLOCK keeps the open from waiting on a
        // FIFO, O_NOCTTY keeps a terminal from becoming the controlling one, and the fstat below
        // checks the kind again on the descriptor itself.
        Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        struct stat st {};
        std::vector<Segment> segments;
        if (fd.get() < 0 || fstat(fd.get(), &st) != 0) {
            check.problem = std::strerror(errno);
        } else if (!S_ISREG(st.st_mode)) {
            check.problem = "not a regular file";
        } else {
            // The size from this fstat is the bound for every later range check.
            check.problem = headerProblem(fd.get(), static_cast<std::uint64_t>(st.st_size), segments);
            if (check.problem.empty()) check.problem = exportsProblem(fd.get(), segments, exports, check.missing);
        }
    }
    return check;
}

}  // namespace pelagon::host
