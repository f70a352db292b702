/*
 * Records and prints failed assertions, copying the file name so that the report's pointer
 * outlives the caller's text, until the next assert1 call.
 */
#include "sdk/Assert.h"

#include <cstdio>
#include <string>

namespace {
AssertionReport lastReport{0, 0, nullptr};
std::string lastFile;
}  // namespace

void assert1(int line, const char* file) {
    lastFile = file ? file : "";
    lastReport.count += 1;
    lastReport.line = line;
    lastReport.file = lastFile.c_str();
    std::fprintf(stderr, "assertion failed: %s, line %d\n", lastFile.c_str(), line);
}

AssertionReport LastAssertion() { return lastReport; }
