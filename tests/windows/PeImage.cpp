/*
 * Loads a whole image file into memory and follows its headers from the DOS header to the section
 * table, then lists exports and imports. The directories hold relative virtual addresses, so the
 * section table has to be complete before either is read: Sections turns an address into a file
 * offset and File fetches the bytes there. File checks its bounds on each read, so a truncated
 * header or table ends in an error. What was filled in before a failure stays in the caller's
 * image.
 */
#include "tests/windows/PeImage.h"

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace pelagon::test {
namespace {

class File {
public:
    explicit File(std::vector<char> b) : bytes(std::move(b)) {}

    template <typename T>
    bool read(std::size_t offset, T& out) const {
        // The offset is tested first because the subtraction would wrap for one past the end. In a
        // 10-byte file, 4 bytes at offset 8 are refused, as only 2 remain.
        if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
        // Copied rather than cast, since a file offset need not suit the alignment of T.
        std::memcpy(&out, bytes.data() + offset, sizeof(T));
        return true;
    }

    // False when the bytes run out before a terminating zero; out then holds the part read so far.
    bool readString(std::size_t offset, std::string& out) const {
        out.clear();
        for (std::size_t i = offset; i < bytes.size(); ++i) {
            if (bytes[i] == '\0') return true;
            out.push_back(bytes[i]);
        }
        return false;
    }

    std::vector<char> bytes;
};

struct Sections {
    std::vector<IMAGE_SECTION_HEADER> headers;
    // The file offset of a relative virtual address; 0 when no section holds it.
    std::size_t offsetOf(std::uint32_t rva) const {
        for (const IMAGE_SECTION_HEADER& s : headers) {
            // Either size can be the larger: raw data is padded to the file alignment, and a
            // section may occupy more memory than file. With VirtualAddress 0x2000 and
            // PointerToRawData 0x600, address 0x2010 maps to offset 0x610.
            std::uint32_t size = s.Misc.VirtualSize > s.SizeOfRawData ? s.Misc.VirtualSize : s.SizeOfRawData;
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + size)
                return rva - s.VirtualAddress + s.PointerToRawData;
        }
        return 0;
    }
};

}  // namespace

bool ReadPeImage(const std::string& path, PeImage& image, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    File file(std::vector<char>(std::istreambuf_iterator<char>(in), {}));
    auto fail = [&](const char* what) {
        error = path + ": " + what;
        return false;
    };

    IMAGE_DOS_HEADER dos;
    if (!file.read(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return fail("no DOS header");
    // A negative e_lfanew becomes a huge offset here, which File::read refuses.
    const std::size_t nt = static_cast<std::size_t>(dos.e_lfanew);
    DWORD signature = 0;
    IMAGE_FILE_HEADER header;
    if (!file.read(nt, signature) || signature != IMAGE_NT_SIGNATURE || !file.read(nt + 4, header))
        return fail("no PE header");
    image.machine = header.Machine;
    image.library = (header.Characteristics & IMAGE_FILE_DLL) != 0;

    const std::size_t optional = nt + 4 + sizeof(IMAGE_FILE_HEADER);
    // Both optional headers begin with this word, and it must be known before choosing a structure
    // because the data directories lie at different offsets in the two.
    WORD magic = 0;
    if (!file.read(optional, magic)) return fail("no optional header");
    image.pe32Plus = magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    IMAGE_DATA_DIRECTORY exportDir{}, importDir{};
    if (image.pe32Plus) {
        IMAGE_OPTIONAL_HEADER64 h;
        if (!file.read(optional, h)) return fail("short optional header");
        exportDir = h.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
        importDir = h.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    } else {
        IMAGE_OPTIONAL_HEADER32 h;
        if (!file.read(optional, h)) return fail("short optional header");
        exportDir = h.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
        importDir = h.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    }

    Sections sections;
    // The table starts after the declared size of the optional header, which may differ from the
    // size of the structure read above.
    const std::size_t firstSection = optional + header.SizeOfOptionalHeader;
    for (WORD i = 0; i < header.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER s;
        if (!file.read(firstSection + i * sizeof s, s)) return fail("short section table");
        sections.headers.push_back(s);
    }

    image.exports.clear();
    if (exportDir.VirtualAddress != 0) {
        IMAGE_EXPORT_DIRECTORY dir;
        if (!file.read(sections.offsetOf(exportDir.VirtualAddress), dir)) return fail("bad export directory");
        // Marks the functions reached through the name table, so that the second pass adds only
        // the nameless ones.
        std::vector<bool> named(dir.NumberOfFunctions, false);
        for (DWORD i = 0; i < dir.NumberOfNames; ++i) {
            DWORD nameRva = 0;
            WORD index = 0;
            std::string name;
            // The two tables run in parallel: entry i of one gives the name, entry i of the other
            // an index into the function table. The index excludes the base, so with Base 1 an
            // index of 2 is ordinal 3.
            if (!file.read(sections.offsetOf(dir.AddressOfNames) + 4 * i, nameRva) ||
                !file.read(sections.offsetOf(dir.AddressOfNameOrdinals) + 2 * i, index) ||
                !file.readString(sections.offsetOf(nameRva), name) || index >= named.size())
                return fail("bad export name table");
            named[index] = true;
            image.exports.push_back({name, dir.Base + index});
        }
        for (DWORD i = 0; i < dir.NumberOfFunctions; ++i) {
            DWORD address = 0;
            if (!file.read(sections.offsetOf(dir.AddressOfFunctions) + 4 * i, address)) return fail("bad export table");
            // A zero address is a gap in the ordinal range, not an export.
            if (address != 0 && !named[i]) image.exports.push_back({"", dir.Base + i});
        }
    }

    image.imports.clear();
    if (importDir.VirtualAddress != 0) {
        std::size_t at = sections.offsetOf(importDir.VirtualAddress);
        for (;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            IMAGE_IMPORT_DESCRIPTOR d;
            if (!file.read(at, d)) return fail("bad import directory");
            // The import table carries no count; a descriptor without a name ends it.
            if (d.Name == 0) break;
            std::string name;
            if (!file.readString(sections.offsetOf(d.Name), name)) return fail("bad import name");
            image.imports.push_back(name);
        }
    }
    return true;
}

}  // namespace pelagon::test
