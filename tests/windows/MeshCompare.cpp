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
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Obj {
    std::vector<float> v, vt;  // three per line
    std::vector<std::string> f;
};

bool parseFloats(const std::string& line, std::size_t from, std::vector<float>& out) {
    const char* p = line.data() + from;
    const char* end = line.data() + line.size();
    for (int k = 0; k < 3; ++k) {
        while (p < end && *p == ' ') ++p;
        float value = 0.0f;
        auto [next, ec] = std::from_chars(p, end, value);
        if (ec != std::errc()) return false;
        out.push_back(value);
        p = next;
    }
    return p == end;
}

bool readObj(const char* path, Obj& obj) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mesh_compare: cannot open %s\n", path);
        return false;
    }
    std::string line;
    for (long n = 1; std::getline(in, line); ++n) {
        bool ok = true;
        if (line.empty() || line[0] == '#') continue;
        if (line.compare(0, 2, "v ") == 0) {
            ok = parseFloats(line, 2, obj.v);
        } else if (line.compare(0, 3, "vt ") == 0) {
            ok = parseFloats(line, 3, obj.vt);
        } else if (line.compare(0, 2, "f ") == 0) {
            obj.f.push_back(line);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "mesh_compare: %s:%ld: unreadable line\n", path, n);
            return false;
        }
    }
    return true;
}

// Distance in units in the last place: the number of floats between a and b.
std::int64_t ulpDistance(float a, float b) {
    auto ordered = [](float x) {
        std::int32_t i;
        std::memcpy(&i, &x, sizeof i);
        return i < 0 ? static_cast<std::int64_t>(INT32_MIN) - i : static_cast<std::int64_t>(i);
    };
    std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// The spacing of floats at the magnitude of x.
double ulpOf(double x) {
    if (x == 0.0) return std::ldexp(1.0, -149);
    int exponent = 0;
    std::frexp(x, &exponent);  // x = m * 2^exponent, 0.5 <= m < 1
    return std::ldexp(1.0, std::max(exponent - 24, -149));
}

struct Worst {
    std::int64_t ulp = 0;
    std::size_t ulpAt = 0;
    double scaleUlp = 0.0;
    double relative = 0.0;
    std::size_t relativeAt = 0;
    double scale = 0.0;
};

Worst compare(const std::vector<float>& ref, const std::vector<float>& got, int component) {
    Worst w;
    for (std::size_t i = component; i < ref.size(); i += 3) w.scale = std::fmax(w.scale, std::fabs(ref[i]));
    for (std::size_t i = component; i < ref.size(); i += 3) {
        std::int64_t u = ulpDistance(ref[i], got[i]);
        if (u > w.ulp) {
            w.ulp = u;
            w.ulpAt = i / 3;
        }
        const double diff = std::fabs(static_cast<double>(ref[i]) - got[i]);
        w.scaleUlp = std::fmax(w.scaleUlp, diff / ulpOf(w.scale));
        double rel = w.scale > 0.0 ? diff / w.scale : 0.0;
        if (rel > w.relative) {
            w.relative = rel;
            w.relativeAt = i / 3;
        }
    }
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || (std::strcmp(argv[3], "--max-ulp") != 0 && std::strcmp(argv[3], "--max-relative") != 0)) {
        std::fprintf(stderr, "usage: mesh_compare REFERENCE.obj CANDIDATE.obj (--max-ulp N | --max-relative R)\n");
        return 2;
    }
    const bool byUlp = std::strcmp(argv[3], "--max-ulp") == 0;
    const double limit = std::atof(argv[4]);
    Obj ref, got;
    if (!readObj(argv[1], ref) || !readObj(argv[2], got)) return 2;
    if (ref.v.size() != got.v.size() || ref.vt.size() != got.vt.size() || ref.f != got.f || ref.v.empty()) {
        std::fprintf(stderr, "mesh_compare: the meshes differ in shape (%zu/%zu vertices, %zu/%zu faces)\n",
                     ref.v.size() / 3, got.v.size() / 3, ref.f.size(), got.f.size());
        return 2;
    }

    const char* names[] = {"x", "y", "z", "u", "v", "w"};
    bool within = true;
    std::int64_t worstUlp = 0;
    double worstScaleUlp = 0.0;
    double worstRelative = 0.0;
    for (int k = 0; k < 6; ++k) {
        const std::vector<float>& a = k < 3 ? ref.v : ref.vt;
        const std::vector<float>& b = k < 3 ? got.v : got.vt;
        Worst w = compare(a, b, k % 3);
        std::printf("%s: max %lld ulp of the value (vertex %zu), %.3g ulp of the scale %.9g, relative %.3g (vertex %zu)\n",
                    names[k], static_cast<long long>(w.ulp), w.ulpAt, w.scaleUlp, w.scale, w.relative, w.relativeAt);
        within = within && (byUlp ? w.scaleUlp <= limit : w.relative <= limit);
        if (w.ulp > worstUlp) worstUlp = w.ulp;
        worstScaleUlp = std::fmax(worstScaleUlp, w.scaleUlp);
        if (w.relative > worstRelative) worstRelative = w.relative;
    }
    std::printf("largest: %.3g ulp of the scale, relative %.3g (%lld ulp value by value); tolerance %s %g: %s\n",
                worstScaleUlp, worstRelative, static_cast<long long>(worstUlp), byUlp ? "ulp of the scale" : "relative",
                limit, within ? "within" : "EXCEEDED");
    return within ? 0 : 1;
}
