#include "tools/bake/job/BakeMotion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/cli/ParameterOptions.h"

namespace pelagon::bake {
namespace {

std::string shortest(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", v);
    return text;
}

}  // namespace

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

std::optional<std::string> stillWarning(const BakeMotion& m, std::size_t frames, double fps, bool loop,
                                        float loopTime, float timeScale) {
    if (frames < 2 || !(m.largestChange < kStillFraction * m.largestHeight)) return std::nullopt;
    std::string text = "the surface does not move: no vertex moves more than " + shortest(m.largestChange) +
                       " over the " + std::to_string(frames) + " frames (under 1e-3 of the largest height, " +
                       shortest(m.largestHeight) + ")";
    const std::string timeScaleOption = cli::parameterOption(cli::parameterOf(&cli::ParameterValues::timeScale));
    const double scale = std::fabs(double(timeScale));
    const double needed = shortestMovingPeriod();
    if (loop && scale > 0.0 && std::fabs(double(loopTime)) * scale < needed) {
        // The loop time on whole frames, as --loop needs it.
        const double loopFrames = std::ceil(needed / scale * fps - 1e-9);
        char suggestion[64];
        std::snprintf(suggestion, sizeof suggestion, "%.9g", loopFrames / fps);
        text += ": a loop stills every wave slower than one cycle per loop time x time scale, and the fastest "
                "wave needs " + shortest(needed) + " s; give " +
                cli::parameterOption(cli::parameterOf(&cli::ParameterValues::loopTime)) + " " + suggestion +
                " or more (" + std::to_string(static_cast<long long>(loopFrames)) + " frames), or a larger " +
                timeScaleOption;
    } else {
        text += ": a larger " + timeScaleOption + ", or more frames, would move it";
    }
    return text;
}

}  // namespace pelagon::bake
