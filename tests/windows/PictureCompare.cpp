// picture_compare: a picture of pelagon.exe preview against the Linux build's
// picture of the same options, both read back with libpng on the build machine.
//
//   picture_compare LINUX.png WINDOWS.png --max-level N
//
// The same size, depth, colour type and text chunks; every sample within N
// levels. The renderer does the same arithmetic on both builds, on meshes that
// differ by a few ulp of each coordinate's scale, which moves a shade across a
// level boundary here and there and nothing more.
// Exit status: 0 within, 1 not, 2 unreadable.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/windows/PngSamples.h"

using namespace pelagon::test;

int main(int argc, char** argv) {
    if (argc != 5 || std::strcmp(argv[3], "--max-level") != 0) {
        std::fprintf(stderr, "usage: picture_compare LINUX.png WINDOWS.png --max-level N\n");
        return 2;
    }
    const int allowed = std::atoi(argv[4]);
    PngSamples a, b;
    std::string error;
    if (!ReadPngSamples(argv[1], a, error) || !ReadPngSamples(argv[2], b, error)) {
        std::fprintf(stderr, "picture_compare: %s\n", error.c_str());
        return 2;
    }
    if (a.width != b.width || a.height != b.height || a.bitDepth != b.bitDepth || a.colorType != b.colorType ||
        a.text != b.text) {
        std::printf("picture_compare: the files differ in size, format or text\n");
        return 1;
    }
    int worst = 0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.samples.size(); ++i) {
        const int d = std::abs(int(a.samples[i]) - int(b.samples[i]));
        worst = std::max(worst, d);
        differing += d != 0;
    }
    std::printf("%ux%u, %zu of %zu samples differ, by at most %d (allowed %d): %s\n", a.width, a.height, differing,
                a.samples.size(), worst, allowed, worst <= allowed ? "within" : "EXCEEDED");
    return worst <= allowed ? 0 : 1;
}
