// What would move a bake that stands still, measured rather than derived: the
// ocean made again from its captured record with another loop time or time
// scale, a few of the frames that bake would have evaluated, and the motion
// measure of BakeMotion.h (the largest change of any coordinate from the first
// frame, against the largest |height|) taken on them.
//
// A value is offered only when its sampled frames already move ten times more
// than the warning's bound: the sampled frames are frames of the bake it makes,
// so that bake moves at least as much and does not warn.
//
// Loop times are searched on whole frames, upwards from an eighth above the
// shortest period in which any wave moves (shortestMovingPeriod), by rungs of
// a quarter until one moves; each candidate evaluates its first frame and the
// frame at half its loop, where the slowest moving waves are farthest from the
// start (for a range, its last frame). The time scale offered for a loop
// is the one that gives the loop time found the same period, checked the same
// way, and raised by rungs of 1.25 until it moves. A range moves about in
// proportion to its time scale while it barely moves: its first time scale is
// the bake's times twice the ratio of the change wanted to the change the bake
// measured, then rungs of 2 (rungs of 4 from 1 where the bake measured none). The search as a whole costs no more than the dry run's
// own measure, one ocean and 16 frames (kSearchCost), an ocean, whose spectrum
// it builds, counting as five frames (kOceanCost: at grid 10 a candidate's
// ocean takes about as long as five evaluations): three candidates at most.
#pragma once

#include <optional>
#include <string>

#include "host/Scene.h"
#include "tools/bake/job/BakeMotion.h"

namespace pelagon::bake {

constexpr double kOfferedFraction = 1e-2;  // ten times kStillFraction
constexpr int kOceanCost = 5;
constexpr int kSearchCost = kOceanCost + 16;

struct MotionOffer {
    std::string value;     // the option's value as offered ("2.7")
    long long frames = 0;  // a loop time's frames
    double change = 0.0;   // the largest change its sampled frames show
    double height = 0.0;   // and the largest |height|
};

struct StillAdvice {
    std::optional<MotionOffer> loopTime;   // loops only
    std::optional<MotionOffer> timeScale;
};

// The bake's frames: frames at fps, a loop or frames first..first+frames-1 of a
// range; the ocean is record (its loop time and time scale replaced by those
// searched). Nothing is offered where nothing within the search moves; an
// error where the ocean cannot be made or evaluated.
struct StillBake {
    const host::SceneObject& record;
    const std::string& plugin;
    double fps = 30.0;
    bool loop = false;
    int firstFrame = 0;
    std::size_t frames = 0;
    float loopTime = 0.0f;
    float timeScale = 1.0f;
    BakeMotion motion;  // what the bake itself measured
};
bool searchMotion(const StillBake& bake, StillAdvice& advice, std::string& error);

// The warning for a still bake (isStill) of frames frames (without the
// "warning: " prefix): how little it moves, why, and what the search found.
std::string stillWarning(const BakeMotion& motion, std::size_t frames, bool loop, const StillAdvice& advice);

}  // namespace pelagon::bake
