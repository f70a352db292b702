/*
 * Judges from a statfs magic number and one mountinfo line whether locks on a folder reach other
 * machines. parseMountLine splits the text into a MountLine. judgeShare then looks the magic up,
 * first among the local types and then in a switch that reads the mount options where they change
 * the answer. unsharedLocksText words a refusal from that result. The functions share no state and
 * touch no file system, so they can be run on made-up lines.
 */
#include "tools/bake/folder/ShareLocks.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "io/MessageText.h"

namespace pelagon::bake {

namespace {

// A field with mountinfo's \NNN octal escapes undone.
std::string unescaped(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape needs three characters after its backslash; a shorter or non-octal tail is
        // copied as it stands. For \040 the sum is 0*64 + 4*8 + 0 = 32, a space.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string_view::npos) {
                out += char((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool number(std::string_view text, unsigned& value) {
    // Nine digits at most keep the result under 1000000000, so the sum below cannot overflow a
    // 32-bit unsigned. On failure value is left as it was.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    value = 0;
    for (char c : text) value = value * 10 + unsigned(c - '0');
    return true;
}

// The value of option `name` in a comma-separated list: "" for a bare name,
// nothing when it is not there.
std::optional<std::string> option(std::string_view options, std::string_view name) {
    while (!options.empty()) {
        const std::size_t comma = std::min(options.find(','), options.size());
        const std::string_view o = options.substr(0, comma);
        if (o == name) return std::string();
        // The '=' must follow the name directly, so a search for "lock" does not take "locks=1".
        if (o.size() > name.size() && o.substr(0, name.size()) == name && o[name.size()] == '=')
            return std::string(o.substr(name.size() + 1));
        // After the last option comma equals the view's size; the clamp keeps remove_prefix within
        // the view, which becomes empty and ends the loop.
        options.remove_prefix(std::min(comma + 1, options.size()));
    }
    return std::nullopt;
}

std::optional<std::string> optionOf(const MountLine& m, std::string_view name) {
    // The super options win when both lists carry the name. A bare option comes back as an empty
    // string that still tests true, which the yes-or-no checks in judgeShare rely on.
    if (std::optional<std::string> v = option(m.superOptions, name)) return v;
    return option(m.mountOptions, name);
}

// statfs magic numbers (linux/magic.h and the file systems' own sources).
enum Magic : std::uint32_t {
    kExt = 0xEF53, kXfs = 0x58465342, kBtrfs = 0x9123683E, kTmpfs = 0x01021994, kRamfs = 0x858458F6,
    kOverlay = 0x794C7630, kZfs = 0x2FC12FC1, kF2fs = 0xF2F52010, kFat = 0x4D44, kExfat = 0x2011BAB0,
    kNtfs = 0x5346544E, kReiser = 0x52654973, kJfs = 0x3153464A, kBcachefs = 0xCA451A4E, kNilfs = 0x3434,
    kHfsPlus = 0x482B, kNfs = 0x6969, kSmb = 0x517B, kCifs = 0xFF534D42, kSmb2 = 0xFE534D42,
    kCeph = 0x00C36400, kGpfs = 0x47504653, kLustre = 0x0BD00BD0, kFuse = 0x65735546,
};

constexpr std::uint32_t kLocal[] = {kExt,   kXfs,  kBtrfs, kTmpfs,  kRamfs,  kOverlay, kZfs,    kF2fs,
                                    kFat,   kExfat, kNtfs,  kReiser, kJfs,    kBcachefs, kNilfs, kHfsPlus};

// FUSE clients that hand locks to their servers.
constexpr const char* kFuseCarried[] = {"fuse.glusterfs", "fuse.ceph-fuse", "fuse.ceph"};

std::string typeName(std::uint32_t magic, const MountLine& m) {
    // The type is empty when no mountinfo line was found; the message then shows the magic itself,
    // 0x517B as "type 0x0000517B".
    if (!m.type.empty()) return m.type;
    char text[32];
    std::snprintf(text, sizeof text, "type 0x%08X", unsigned(magic));
    return text;
}

}  // namespace

std::optional<MountLine> parseMountLine(std::string_view line) {
    // Its fields are separated by spaces (those within them escaped).
    std::vector<std::string> w;
    std::istringstream fields{std::string(line)};
    for (std::string field; fields >> field;) w.push_back(field);
    // id, parent, major:minor, root, mount point, options, optional fields...,
    // "-", type, source, super options.
    std::size_t dash = 6;
    while (dash < w.size() && w[dash] != "-") ++dash;
    // The search for "-" starts after the six fixed fields, so a line with fewer words also ends
    // here, before w[2] to w[5] are read. Type and source must follow the dash; the super options
    // may be absent.
    if (dash >= w.size() || w.size() < dash + 3) return std::nullopt;
    MountLine m;
    unsigned id = 0, parent = 0;
    const std::size_t colon = w[2].find(':');
    // The id and parent are parsed only to check the line's shape. The colon is tested before the
    // substr calls use it; "0:45" gives major 0 and minor 45.
    if (!number(w[0], id) || !number(w[1], parent) || colon == std::string_view::npos ||
        !number(w[2].substr(0, colon), m.major) || !number(w[2].substr(colon + 1), m.minor))
        return std::nullopt;
    m.root = unescaped(w[3]);
    m.mountPoint = unescaped(w[4]);
    m.mountOptions = std::string(w[5]);
    m.type = unescaped(w[dash + 1]);
    m.source = unescaped(w[dash + 2]);
    if (w.size() > dash + 3) m.superOptions = std::string(w[dash + 3]);
    return m;
}

ShareLocks judgeShare(std::uint32_t magic, const MountLine& m) {
    const std::string type = typeName(magic, m);
    // Local types are settled before any option is read, since no mount option matters to them
    // here.
    for (std::uint32_t local : kLocal) {
        if (magic == local) return {true, true, type};
    }
    switch (magic) {
        case kNfs: {
            // nolock (which also sets local_lock=all) or any local_lock but
            // none keeps flock on this machine.
            if (optionOf(m, "nolock")) return {false, true, type + " mounted with nolock"};
            const std::optional<std::string> local = optionOf(m, "local_lock");
            // No local_lock at all, or local_lock=none, falls through to carried; any other value
            // is named in the message.
            if (local && *local != "none") return {false, true, type + " mounted with local_lock=" + *local};
            return {true, true, type};
        }
        case kSmb:
        case kCifs:
        case kSmb2:
            if (optionOf(m, "nobrl")) return {false, true, type + " mounted with nobrl"};
            return {true, true, type};
        case kCeph:
        case kGpfs: return {true, true, type};
        case kLustre:
            // Options match as whole names, so "localflock" does not pass for "flock". It is
            // refused like a mount with neither, and only the wording differs.
            if (optionOf(m, "flock")) return {true, true, type + " mounted with flock"};
            return {false, true, type + (optionOf(m, "localflock") ? " mounted with localflock" : " without flock")};
        case kFuse:
            // FUSE clients share one magic, so the mountinfo type decides. With an empty type
            // nothing matches and the share is refused.
            for (const char* carried : kFuseCarried) {
                if (m.type == carried) return {true, true, type};
            }
            return {false, true, type};
        default: return {false, false, type};
    }
}

std::string unsharedLocksText(const std::string& dir, const ShareLocks& share) {
    // Meant for a share that is not carried; that is not checked here, and known only picks
    // between the two reasons.
    return io::quote(dir) + " is on " + share.name +
           (share.known ? ", whose locks do not reach other machines"
                        : ", which is not known to carry locks to other machines") +
           ": two bakes could write it at once (see the README, \"Farm bakes\", shares); --unshared-locks bakes "
           "there anyway";
}

}  // namespace pelagon::bake
