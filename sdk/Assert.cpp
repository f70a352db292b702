#include "sdk/Assert.h"

#if defined(_WIN32)
#  include "sdk/win/CustomControls.h"
#endif

#include <cstdio>
#include <string>
#include <vector>

namespace {
AssertionReport lastReport{0, 0, nullptr};
std::string lastFile;
int customControlCalls = 0;
std::vector<std::string>& constructionLog() {
    static std::vector<std::string> log;
    return log;
}
}  // namespace

void assert1(int line, const char* file) {
    lastFile = file ? file : "";
    lastReport.count += 1;
    lastReport.line = line;
    lastReport.file = lastFile.c_str();
    std::fprintf(stderr, "assertion failed: %s, line %d\n", lastFile.c_str(), line);
}

AssertionReport LastAssertion() { return lastReport; }

void InitCustomControls(HINSTANCE) {
    ++customControlCalls;
#if defined(_WIN32)
    RegisterCustomControlClasses();
#endif
}
int InitCustomControlsCalls() { return customControlCalls; }

void RecordConstruction(const char* what) { constructionLog().emplace_back(what ? what : ""); }
int ConstructionLogSize() { return static_cast<int>(constructionLog().size()); }
const char* ConstructionLogEntry(int i) {
    if (i < 0 || i >= ConstructionLogSize()) return nullptr;
    return constructionLog()[static_cast<std::size_t>(i)].c_str();
}
