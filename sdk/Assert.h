// The host's assertion report.
#pragma once

#include "sdk/SdkApi.h"

// Reports a failed assertion at line of file. The stand-in host records it and
// prints it on standard error; it does not stop the program.
SDKAPI void assert1(int line, const char* file);
struct AssertionReport {
    int count;
    int line;
    const char* file;
};
// How many reports arrived, and the last one.
SDKAPI AssertionReport LastAssertion();
