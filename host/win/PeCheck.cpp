/*
 * Decides from a file's bytes alone, without loading it, whether it is a DLL for this build's
 * machine and exports the names asked for. CheckPeModule has readWhole copy the file into memory,
 * hands the bytes to an Image and walks the headers in file order, since each one gives the
 * position or layout of the next. The section table comes last, because fileOffset needs it to
 * turn the export directory's addresses into file offsets. The first failed check ends the walk
 * and sets the problem text.
 */
#include "host/win/PeCheck.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "io/win/SystemError.h"

namespace pelagon::host {
namespace {

// Larger modules are no plug-in: the file is read whole.
constexpr std::uint64_t kLargestModule = std::uint64_t(256) << 20;

#if defined(_WIN64)
// The machine, the magic and the header type describe one layout and must change together: reading
// a 32-bit optional header through the 64-bit struct would put the data directories at the wrong
// place.
constexpr WORD kMachine = IMAGE_FILE_MACHINE_AMD64;
constexpr WORD kMagic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
using OptionalHeader = IMAGE_OPTIONAL_HEADER64;
#else
constexpr WORD kMachine = IMAGE_FILE_MACHINE_I386;
constexpr WORD kMagic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
using OptionalHeader = IMAGE_OPTIONAL_HEADER32;
#endif

std::string machineName(WORD machine) {
    switch (machine) {
        case IMAGE_FILE_MACHINE_AMD64: return "x64";
        case IMAGE_FILE_MACHINE_I386: return "x86";
        case IMAGE_FILE_MACHINE_ARM64: return "ARM64";
        case IMAGE_FILE_MACHINE_ARMNT: return "ARM";
        default: {
            char text[16];
            // A WORD prints as exactly four hex digits, so the text takes 14 characters and its
            // NUL, within the 16.
            std::snprintf(text, sizeof text, "machine 0x%04X", machine);
            return text;
        }
    }
}

// The file's bytes, read within bounds.
class Image {
public:
    explicit Image(std::vector<char> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const { return bytes_.size(); }
    // The object of type T at offset, or false when it does not lie inside.
    template <typename T>
    bool read(std::uint64_t offset, T& out) const {
        // The offset is compared first so that the subtraction cannot wrap. With 100 bytes, a
        // 4-byte T at 96 fits, while at 98 only 2 bytes remain and the read is refused.
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return false;
        // Copied rather than cast, because an offset taken from the file need not be aligned for
        // T.
        std::memcpy(&out, bytes_.data() + offset, sizeof(T));
        return true;
    }
    // The NUL-ended string at offset, or false when it does not end inside.
    bool string(std::uint64_t offset, std::string& out) const {
        if (offset >= bytes_.size()) return false;
        const auto start = bytes_.begin() + static_cast<std::ptrdiff_t>(offset);
        const auto end = std::find(start, bytes_.end(), '\0');
        if (end == bytes_.end()) return false;
        out.assign(start, end);
        return true;
    }

private:
    std::vector<char> bytes_;
};

bool readWhole(const std::wstring& full, std::vector<char>& bytes, std::string& problem) {
    HANDLE h = CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        problem = io::SystemMessage(GetLastError());
        return false;
    }
    LARGE_INTEGER size{};
    bool read = GetFileSizeEx(h, &size) != 0;
    // Checked before the buffer is sized, so the length a file reports cannot demand more than the
    // limit; a file of exactly 256 MiB still passes.
    if (read && std::uint64_t(size.QuadPart) > kLargestModule) {
        problem = "larger than any plug-in module (" + std::to_string(size.QuadPart) + " bytes)";
        CloseHandle(h);
        return false;
    }
    if (read) bytes.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (read && done < bytes.size()) {
        DWORD got = 0;
        // ReadFile counts in a DWORD and may deliver less than asked, so the file is read in
        // pieces of at most 16 MiB and done advances by what arrived.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 24));
        read = ReadFile(h, bytes.data() + done, want, &got, nullptr) != 0 && got > 0;
        done += got;
    }
    // The error is fetched before CloseHandle, which may replace it.
    if (!read) problem = io::SystemMessage(GetLastError());
    CloseHandle(h);
    return read;
}

// The file offset of the rva's bytes, inside a section's raw data, for n bytes.
bool fileOffset(const std::vector<IMAGE_SECTION_HEADER>& sections, std::uint64_t rva, std::uint64_t n,
                std::uint64_t& offset) {
    // A section at address 0x1000 with 0x200 raw bytes at file offset 0x400 maps rva 0x1010 to
    // 0x410. For n = 4, rva 0x11FE fails, as only 2 raw bytes are left there.
    for (const IMAGE_SECTION_HEADER& s : sections) {
        const std::uint64_t start = s.VirtualAddress, raw = s.SizeOfRawData;
        if (rva >= start && rva - start < raw && raw - (rva - start) >= n) {
            offset = std::uint64_t(s.PointerToRawData) + (rva - start);
            return true;
        }
    }
    return false;
}

}  // namespace

PeModuleCheck CheckPeModule(const std::wstring& full, const std::vector<std::string>& exports) {
    PeModuleCheck check;
    std::vector<char> bytes;
    if (!readWhole(full, bytes, check.problem)) return check;
    const Image image(std::move(bytes));
    IMAGE_DOS_HEADER dos{};
    if (!image.read(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) {
        check.problem = "not a Windows module (no MZ header)";
        return check;
    }
    // Going through 32 unsigned bits turns a negative e_lfanew into a large offset, which the
    // bounds check in read then refuses.
    const std::uint64_t nt = static_cast<std::uint32_t>(dos.e_lfanew);
    DWORD signature = 0;
    IMAGE_FILE_HEADER file{};
    if (!image.read(nt, signature) || signature != IMAGE_NT_SIGNATURE || !image.read(nt + 4, file)) {
        check.problem = "not a Windows module (no PE header)";
        return check;
    }
    if (file.Machine != kMachine) {
        check.problem = "a module for " + machineName(file.Machine) + ", not " + machineName(kMachine);
        return check;
    }
    if ((file.Characteristics & IMAGE_FILE_DLL) == 0) {
        check.problem = "not a DLL but a program";
        return check;
    }
    const std::uint64_t optional = nt + 4 + sizeof(IMAGE_FILE_HEADER);
    OptionalHeader header{};
    if (file.SizeOfOptionalHeader < sizeof(OptionalHeader) || !image.read(optional, header) || header.Magic != kMagic) {
        check.problem = "truncated or damaged: no optional header of this build's kind";
        return check;
    }
    std::vector<IMAGE_SECTION_HEADER> sections(file.NumberOfSections);
    // The table starts after the optional header's size as the file states it, which may exceed
    // the struct's.
    const std::uint64_t table = optional + file.SizeOfOptionalHeader;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (!image.read(table + i * sizeof(IMAGE_SECTION_HEADER), sections[i])) {
            check.problem = "truncated: the section table ends past the end of the file";
            return check;
        }
        // Added in 64 bits, as two 32-bit fields could wrap to a small sum and pass.
        if (std::uint64_t(sections[i].PointerToRawData) + sections[i].SizeOfRawData > image.size()) {
            check.problem = "truncated: section " + std::to_string(i + 1) + " ends past the end of the file (" +
                            std::to_string(image.size()) + " bytes)";
            return check;
        }
    }
    std::set<std::string> names;
    const IMAGE_DATA_DIRECTORY& dir = header.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::uint64_t at = 0;
    IMAGE_EXPORT_DIRECTORY exported{};
    // A module without an export directory is not a problem in itself: names stays empty, and the
    // first requested export is reported missing.
    if (header.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_EXPORT && dir.VirtualAddress != 0 &&
        fileOffset(sections, dir.VirtualAddress, sizeof exported, at) && image.read(at, exported)) {
        for (DWORD i = 0; i < exported.NumberOfNames && i < 65536; ++i) {
            std::uint64_t entry = 0, text = 0;
            DWORD rva = 0;
            std::string name;
            // AddressOfNames leads to an array of 4-byte addresses, one per name. Only the first
            // byte of a name is looked up in a section; string then finds its end within the file.
            if (!fileOffset(sections, std::uint64_t(exported.AddressOfNames) + 4u * i, 4, entry) ||
                !image.read(entry, rva) || !fileOffset(sections, rva, 1, text) || !image.string(text, name)) {
                check.problem = "damaged: export name " + std::to_string(i + 1) + " lies outside its sections";
                return check;
            }
            names.insert(name);
        }
    }
    // Names match exactly, including case, and the order of exports decides which absent one is
    // reported. With an empty list, missing stays empty.
    for (const std::string& name : exports) {
        if (!names.count(name)) {
            check.missing = name;
            break;
        }
    }
    return check;
}

}  // namespace pelagon::host
