/*
 * Appends names to one list in call order and hands them back by index.
 */
#include "sdk/ConstructionLog.h"

#include <string>
#include <vector>

namespace {
std::vector<std::string>& constructionLog() {
    // Created on first use, so constructors that run during static initialisation can already
    // record into it.
    static std::vector<std::string> log;
    return log;
}
}  // namespace

void RecordConstruction(const char* what) { constructionLog().emplace_back(what ? what : ""); }
int ConstructionLogSize() { return static_cast<int>(constructionLog().size()); }
const char* ConstructionLogEntry(int i) {
    if (i < 0 || i >= ConstructionLogSize()) return nullptr;
    // Points into the stored string; a later RecordConstruction may move the entries and leave it
    // dangling.
    return constructionLog()[static_cast<std::size_t>(i)].c_str();
}
