#include "tools/bake/job/BakeMotion.h"

#include <algorithm>
#include <cmath>

namespace pelagon::bake {
double shortestMovingPeriod() {
    // The corner cell, k = (-64, -64) * 2 pi / 800 (each component spans the
    // same band whatever the grid), at omega = sqrt(9.81 |k|).
    const double pi = 3.14159265358979323846;
    const double k = 64.0 * 2.0 * pi / 800.0 * std::sqrt(2.0);
    return 2.0 * pi / std::sqrt(9.81 * k);
}

void BakeMotion::add(const FrameMotion& f) {
    largestStep = std::max(largestStep, f.step);
    largestChange = std::max(largestChange, f.change);
    largestHeight = std::max(largestHeight, f.height);
}

double largestDifference(const Point3* a, const Point3* b, std::size_t n) {
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        largest = std::max({largest, std::fabs(double(b[i].x) - double(a[i].x)),
                            std::fabs(double(b[i].y) - double(a[i].y)), std::fabs(double(b[i].z) - double(a[i].z))});
    }
    return largest;
}

double largestHeight(const Point3* v, std::size_t n) {
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, std::fabs(double(v[i].y)));
    return largest;
}

bool isStill(const BakeMotion& m, std::size_t frames) {
    return frames >= 2 && m.largestChange < kStillFraction * m.largestHeight;
}

}  // namespace pelagon::bake
