// The journal of a running part: one line of JSON per entry, appended and
// synced to the disk one entry at a time, so that whatever was appended before a
// crash is there afterwards. A line cut short by the crash (no line break at
// its end) is not an entry.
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

// The entries of the journal at path, without their line breaks; a last line
// without one is dropped. False when the file cannot be read (error says why).
bool readJournal(const std::string& path, std::vector<std::string>& entries, std::string& error);

}  // namespace pelagon::bake
