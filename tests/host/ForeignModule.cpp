// A shared object that is not the plug-in, for the loader's tests. Its
// constructor writes the file PELAGON_TEST_MARK names, so a test sees whether
// any of its code ran. FOREIGN_EXPORTS says how much of the plug-in's exports it
// has: 0 none; 1 LibDescription, a weak LibNumberClasses and a LibClassDesc that
// is data, not a function; 2 the four exports but no entry routine; 3 all five
// (a version word of 0).
#include <cstdio>
#include <cstdlib>

#ifndef FOREIGN_EXPORTS
#  error "FOREIGN_EXPORTS chooses the exports"
#endif

#define FOREIGN_EXPORT __attribute__((visibility("default")))

namespace {

struct Mark {
    Mark() {
        const char* path = std::getenv("PELAGON_TEST_MARK");
        if (!path) return;
        if (std::FILE* file = std::fopen(path, "w")) {
            std::fputs("constructed\n", file);
            std::fclose(file);
        }
    }
};
const Mark mark;

}  // namespace

extern "C" {
#if FOREIGN_EXPORTS >= 1
FOREIGN_EXPORT const char* LibDescription() { return "not the plug-in"; }
FOREIGN_EXPORT __attribute__((weak)) int LibNumberClasses() { return 0; }
#endif
#if FOREIGN_EXPORTS == 1
FOREIGN_EXPORT int LibClassDesc = 0;
#elif FOREIGN_EXPORTS >= 2
FOREIGN_EXPORT void* LibClassDesc(int) { return nullptr; }
FOREIGN_EXPORT unsigned long LibVersion() { return 0; }
#endif
#if FOREIGN_EXPORTS >= 3
FOREIGN_EXPORT int DllMain(void*, unsigned long, void*) { return 1; }
#endif
}
