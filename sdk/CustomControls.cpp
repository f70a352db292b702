/*
 * Counts every InitCustomControls call and, on Windows only, also registers the control classes
 * each time.
 */
#include "sdk/CustomControls.h"

#if defined(_WIN32)
#  include "sdk/win/CustomControls.h"
#endif

namespace {
int customControlCalls = 0;
}  // namespace

void InitCustomControls(HINSTANCE) {
    ++customControlCalls;
#if defined(_WIN32)
    RegisterCustomControlClasses();
#endif
}
int InitCustomControlsCalls() { return customControlCalls; }
