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

// The largest of the values in eight running maxima, one per lane of a
// vector unit, combined at the end: the same value as one running maximum
// (every difference of two floats is exact in double, and the largest of a
// set does not depend on the order it is taken in).
namespace {
constexpr std::size_t kLanes = 8;

double largestOfLanes(const double (&lanes)[kLanes]) {
    double largest = 0.0;
    for (double v : lanes) largest = std::max(largest, v);
    return largest;
}
}  // namespace

static_assert(sizeof(Point3) == 3 * sizeof(float), "a vertex is its three coordinates");

double largestDifference(const Point3* a, const Point3* b, std::size_t n) {
    const float* p = &a[0].x;
    const float* q = &b[0].x;
    const std::size_t values = 3 * n;
    double lanes[kLanes] = {};
    std::size_t i = 0;
    for (; i + kLanes <= values; i += kLanes) {
        for (std::size_t l = 0; l < kLanes; ++l) {
            const double d = std::fabs(double(q[i + l]) - double(p[i + l]));
            lanes[l] = d > lanes[l] ? d : lanes[l];
        }
    }
    for (; i < values; ++i) lanes[0] = std::max(lanes[0], std::fabs(double(q[i]) - double(p[i])));
    return largestOfLanes(lanes);
}

double largestHeight(const Point3* v, std::size_t n) {
    double lanes[kLanes] = {};
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        for (std::size_t l = 0; l < kLanes; ++l) {
            const double h = std::fabs(double(v[i + l].y));
            lanes[l] = h > lanes[l] ? h : lanes[l];
        }
    }
    for (; i < n; ++i) lanes[0] = std::max(lanes[0], std::fabs(double(v[i].y)));
    return largestOfLanes(lanes);
}

bool isStill(const BakeMotion& m, std::size_t frames) {
    return frames >= 2 && m.largestChange < kStillFraction * m.largestHeight;
}

}  // namespace pelagon::bake
