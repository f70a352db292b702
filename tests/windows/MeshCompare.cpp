// mesh_compare: how far apart two OBJ files of the same ocean are.
//
//   mesh_compare REFERENCE.obj CANDIDATE.obj (--max-ulp N | --max-relative R)
//
// The files must have the same vertices, texture vertices and faces in the
// same order; faces must be identical. For each kind of value (vertex x, y, z
// and texture u, v, w) it reports
//   - the largest distance between two values in units in the last place (ulp)
//     of single precision, value by value;
//   - the largest difference in ulp of the kind's scale, the largest magnitude
//     of that kind in the reference: the FFT sums every cell into every value,
//     so its rounding errors are proportional to that scale, and a value near
//     zero may differ by many of its own ulp while differing by one of the scale;
//   - the largest difference relative to the scale.
// It passes when every difference is within N ulp of the scale (--max-ulp), or
// within R times the scale (--max-relative).
// Exit status: 0 within the tolerance, 1 not, 2 unreadable or different shapes.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/windows/ObjFile.h"
#include "tests/windows/ScaleDifference.h"

using namespace pelagon::test;

namespace {

std::vector<std::string> faces(const ObjFile& obj) {
    std::vector<std::string> f;
    for (const std::string& line : obj.other)
        if (line.compare(0, 2, "f ") == 0) f.push_back(line);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    Tolerance tolerance;
    if (argc != 5 || !parseTolerance(argv[3], argv[4], tolerance)) {
        std::fprintf(stderr, "usage: mesh_compare REFERENCE.obj CANDIDATE.obj (--max-ulp N | --max-relative R)\n");
        return 2;
    }
    ObjFile ref, got;
    std::string error;
    if (!ReadObj(argv[1], ref, error) || !ReadObj(argv[2], got, error)) {
        std::fprintf(stderr, "mesh_compare: %s\n", error.c_str());
        return 2;
    }
    if (ref.v.size() != got.v.size() || ref.vt.size() != got.vt.size() || faces(ref) != faces(got) || ref.v.empty()) {
        std::fprintf(stderr, "mesh_compare: the meshes differ in shape (%zu/%zu vertices, %zu/%zu faces)\n",
                     ref.v.size() / 3, got.v.size() / 3, faces(ref).size(), faces(got).size());
        return 2;
    }

    const char* names[] = {"x", "y", "z", "u", "v", "w"};
    bool within = true;
    Difference worst;
    for (int k = 0; k < 6; ++k) {
        const std::vector<float>& a = k < 3 ? ref.v : ref.vt;
        const std::vector<float>& b = k < 3 ? got.v : got.vt;
        const std::size_t count = a.size() / 3;
        const Difference d = compareValues(a.data() + k % 3, b.data() + k % 3, count, 3,
                                           largestMagnitude(a.data() + k % 3, count, 3));
        std::printf("%s\n", describe(names[k], d).c_str());
        within = within && tolerance.allows(d);
        worst.ulp = std::max(worst.ulp, d.ulp);
        worst.scaleUlp = std::max(worst.scaleUlp, d.scaleUlp);
        worst.relative = std::max(worst.relative, d.relative);
    }
    std::printf("largest: %.3g ulp of the scale, relative %.3g (%lld ulp value by value); tolerance %s: %s\n",
                worst.scaleUlp, worst.relative, static_cast<long long>(worst.ulp), tolerance.describe().c_str(),
                within ? "within" : "EXCEEDED");
    return within ? 0 : 1;
}
