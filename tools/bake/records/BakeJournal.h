// The journal of a running part: one line of JSON per entry, appended and
// synced to the disk one entry at a time, so that whatever was appended before a
// crash is there afterwards. A line cut short by the crash (no line break at
// its end) is not an entry. RecordFiles.h reads it back.
#pragma once

#include <string>
#include <vector>

namespace pelagon::bake {

class BakeJournal {
public:
    BakeJournal() = default;
    ~BakeJournal();
    BakeJournal(const BakeJournal&) = delete;
    BakeJournal& operator=(const BakeJournal&) = delete;

    // Replaces whatever is at path, in one step, by a journal of these entries
    // (each one line, without its line break), and opens it for appending.
    // False with a one-line error.
    bool create(const std::string& path, const std::vector<std::string>& entries, std::string& error);
    // Appends entries and syncs them. False with a one-line error.
    bool append(const std::vector<std::string>& entries, std::string& error);
    void close();

    const std::string& path() const { return target; }

private:
    std::string target;
    int fd = -1;
};

}  // namespace pelagon::bake
