// How much a bake moves: the largest change of any vertex coordinate between
// successive frames (the step) and between any frame and the bake's first (the
// change), with the largest |height| the bake reaches. Each frame's share is
// measured where the frame is baked; being maxima, they combine in any order, so
// parts and one machine record the same motion.
//
// A loop shorter than the period of the fastest wave stands still (every
// frequency below the loop frequency snaps to 0): a bake whose largest change is
// below 1e-3 of its largest height gets a warning that says why and what would
// move it (MotionSearch.h).
#pragma once

#include <cstddef>

#include "sdk/Point.h"

namespace pelagon::bake {

struct FrameMotion {
    double step = 0.0;    // from the frame before; 0 for the bake's first frame
    double change = 0.0;  // from the bake's first frame
    double height = 0.0;  // largest |y| of the frame
};

struct BakeMotion {
    double largestStep = 0.0;
    double largestChange = 0.0;
    double largestHeight = 0.0;

    void add(const FrameMotion& frame);
};

// The largest |coordinate difference| of two vertex lists of n points (each
// difference taken in double precision), and the largest |y| of one.
double largestDifference(const Point3* a, const Point3* b, std::size_t n);
double largestHeight(const Point3* v, std::size_t n);

constexpr double kStillFraction = 1e-3;

// Whether a bake of frames frames with this motion stands still.
bool isStill(const BakeMotion& motion, std::size_t frames);

// The shortest loop period (loop time x time scale, in seconds) in which the
// fastest wave of the ocean still moves: 2 pi / omega of the spectrum's corner
// wave, whatever the grid.
double shortestMovingPeriod();

}  // namespace pelagon::bake
