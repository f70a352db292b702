// The part of readBoundedFile (BoundedFile.h) that both platforms share: the
// messages, and reading an open regular file of a known size up to its bound.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <new>
#include <string>

#include "io/FileKind.h"
#include "io/MessageText.h"
#include "io/Place.h"
#include "tools/bake/records/BoundedFile.h"

namespace pelagon::bake::bounded {

// "64 MiB", "12 KiB" or "100 bytes".
inline std::string sizeText(std::uint64_t bytes) {
    if (bytes >= (std::uint64_t(1) << 20) && bytes % (std::uint64_t(1) << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

inline FileRead notAFile(const std::string& path, std::filesystem::file_type type, std::string& why) {
    why = io::Place(path).message("is " + io::FileKindName(type) + ", not a file the bake wrote");
    return FileRead::Refused;
}

inline FileRead cannotRead(const std::string& path, const std::string& reason, std::string& why) {
    why = "cannot read " + io::quote(path) + ": " + reason;
    return FileRead::Refused;
}

inline FileRead tooLarge(const std::string& path, std::uint64_t limit, std::string& why) {
    why = io::Place(path).message("is larger than the bake writes it (at most " + sizeText(limit) + ")");
    return FileRead::Refused;
}

// The file's bytes through readSome(data, n, reason) (bytes read, 0 at the end,
// negative with reason on an error), one byte past the bound at most, in case
// the file grew since its size was taken.
template <class ReadSome>
FileRead readAll(const std::string& path, std::uint64_t size, std::uint64_t limit, std::string& text,
                 std::string& why, ReadSome readSome) {
    if (size > limit) return tooLarge(path, limit, why);
    try {
        text.resize(std::size_t(size) + 1);
        std::size_t have = 0;
        while (true) {
            if (have == text.size()) {
                if (have > limit) break;
                text.resize(std::size_t(std::min<std::uint64_t>(limit + 1, 2 * std::uint64_t(have) + 4096)));
            }
            std::string reason;
            const long long n = readSome(&text[have], text.size() - have, reason);
            if (n < 0) {
                text.clear();
                return cannotRead(path, reason, why);
            }
            if (n == 0) break;
            have += std::size_t(n);
        }
        if (have > limit) {
            text.clear();
            return tooLarge(path, limit, why);
        }
        text.resize(have);
    } catch (const std::bad_alloc&) {
        text.clear();
        text.shrink_to_fit();
        why = "not enough memory to read " + io::quote(path);
        return FileRead::Refused;
    }
    return FileRead::Read;
}

}  // namespace pelagon::bake::bounded
