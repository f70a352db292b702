/*
 * Looks up the type number that statfs reports for a folder in a fixed table and answers with the
 * reason, if there is one, for the parts to keep stores of their own. A folder that cannot be
 * queried and a type missing from the table both give text back, so only a listed entry marked
 * true yields nothing.
 */
#include "tools/bake/folder/InPlaceShare.h"

#include <cstdint>
#include <cstdio>

#include <sys/vfs.h>

namespace pelagon::bake {
namespace {

struct Known {
    std::uint32_t magic;
    const char* name;
    bool trusted;
};

// statfs f_type values (linux/magic.h and the file systems' own sources).
constexpr Known kKnown[] = {
    {0xEF53, "ext4", true},          {0x58465342, "xfs", true},      {0x9123683E, "btrfs", true},
    {0x01021994, "tmpfs", true},     {0x2FC12FC1, "zfs", true},      {0xF2F52010, "f2fs", true},
    {0x794C7630, "overlay", true},   {0x6969, "nfs", true},          {0x0BD00BD0, "lustre", true},
    {0x00C36400, "ceph", true},      {0x47504653, "gpfs", true},     {0x65735546, "fuse", false},
    {0xFF534D42, "cifs", false},     {0xFE534D42, "smb2", false},    {0x01021997, "9p", false},
    {0x517B, "smb", false},          {0x564C, "ncp", false},
};

}  // namespace

std::optional<std::string> untrustedInPlaceShare(const std::string& dir) {
    struct statfs st {};
    if (::statfs(dir.c_str(), &st) != 0) return std::string("unknown");
    // Cut to 32 bits because f_type may be a wider signed word, where a value such as 0xFF534D42
    // could arrive sign-extended and miss its entry.
    const std::uint32_t type = std::uint32_t(st.f_type);
    for (const Known& k : kKnown) {
        if (k.magic == type) return k.trusted ? std::nullopt : std::optional<std::string>(k.name);
    }
    char text[32];
    std::snprintf(text, sizeof text, "type 0x%X", unsigned(type));
    return std::string(text);
}

bool workersWriteInPlace() { return true; }

}  // namespace pelagon::bake
