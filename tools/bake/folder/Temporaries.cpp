/*
 * Finds leftover temporaries by the shape of their names and removes those whose target the
 * caller's predicate accepts.
 */
#include "tools/bake/folder/Temporaries.h"
#include "io/FileNames.h"

#include <filesystem>

namespace pelagon::bake {

std::optional<std::string_view> temporaryTarget(std::string_view name) {
    constexpr std::size_t kRandom = 6;
    if (name.size() < 1 + 1 + 1 + kRandom || name[0] != '.') return std::nullopt;
    const std::size_t dot = name.size() - kRandom - 1;
    if (name[dot] != '.') return std::nullopt;
    for (char c : name.substr(dot + 1)) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return std::nullopt;
    }
    // For ".ocean.pc2.a1B2c3", 17 characters, dot is 10 and the result is "ocean.pc2". It is a
    // view into the argument, which must outlive it.
    return name.substr(1, dot - 1);
}

void removeTemporaries(const std::string& dir, const std::function<bool(std::string_view)>& owned) {
    std::error_code failed;
    std::filesystem::directory_iterator it(io::FsPath(dir), failed), end;
    for (; !failed && it != end; it.increment(failed)) {
        const std::string name = it->path().filename().string();
        std::optional<std::string_view> target = temporaryTarget(name);
        if (!target || !owned(*target)) continue;
        // Kept apart from failed, so a file that cannot be removed does not end the loop.
        std::error_code ignored;
        if (it->is_regular_file(ignored)) std::filesystem::remove(it->path(), ignored);
    }
}

}  // namespace pelagon::bake
