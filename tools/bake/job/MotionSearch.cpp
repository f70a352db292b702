#include "tools/bake/job/MotionSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/bake/job/BakeFrames.h"
#include "tools/bake/job/BakeMotion.h"
#include "tools/cli/ParameterOptions.h"
#include "tools/cli/TimeOptions.h"
#include "tools/ocean/OceanParameters.h"
#include "tools/ocean/OceanSession.h"

namespace pelagon::bake {
namespace {

// A value as an option takes it, and the float that text reads as.
std::string optionText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

std::string shortest(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", v);
    return text;
}

std::string optionOf(float cli::ParameterValues::*field) { return cli::parameterOption(cli::parameterOf(field)); }

// "--loop-time 2.7 (81 frames) moves it up to 1.1"
std::string offered(const std::string& option, const MotionOffer& offer) {
    return option + " " + offer.value + (offer.frames > 0 ? " (" + std::to_string(offer.frames) + " frames)" : "") +
           " moves it up to " + shortest(offer.change);
}

void setParameter(host::SceneObject& record, float cli::ParameterValues::*field, float value) {
    const char* name = cli::parameterOf(field).blockName;
    for (host::SceneParameter& p : record.parameters)
        if (p.name == name) p.floatValue = value;
}

class Search {
public:
    Search(const StillBake& b) : bake(b) {}

    // The motion of the bake with this loop time and time scale, from its first
    // frame and the frame at half its loop (a range: its last). Nothing when the loop time does not fall on
    // whole frames or the budget is spent before the measure is whole.
    bool measure(float loopTime, float timeScale, MotionOffer& offer, bool& moves, std::string& error) {
        moves = false;
        std::vector<TimeValue> ticks;
        std::vector<double> order;
        if (bake.loop) {
            FrameSelection selection;
            if (selectLoop(loopTime, bake.fps, selection)) return true;
            for (const BakeFrame& f : selection.frames) ticks.push_back(f.tick);
            order = {0.5};
        } else {
            for (std::size_t i = 0; i < bake.frames; ++i) {
                std::optional<TimeValue> tick = cli::ticksFromFrame(double(bake.firstFrame) + double(i), bake.fps);
                if (!tick) return true;
                ticks.push_back(*tick);
            }
            order = {1.0};
        }
        if (ticks.size() < 2 || !affords()) return true;
        host::SceneObject record = bake.record;
        setParameter(record, &cli::ParameterValues::loopTime, loopTime);
        setParameter(record, &cli::ParameterValues::timeScale, timeScale);
        cli::OceanSession session;
        if (!session.open(bake.plugin, error)) return false;
        SimpleObject* ocean = session.create(record, io::Place("the ocean"), error);
        if (!ocean) return false;
        spent += kOceanCost;
        const Mesh* mesh = session.evaluate(ocean, ticks[0], error);
        ++spent;
        if (!mesh) return false;
        const std::size_t n = std::size_t(mesh->numVerts);
        const std::vector<Point3> first(mesh->verts, mesh->verts + n);
        BakeMotion motion;
        motion.add({0.0, 0.0, largestHeight(first.data(), n)});
        const std::size_t last = bake.loop ? ticks.size() : ticks.size() - 1;
        std::size_t previous = 0;
        for (double at : order) {
            const std::size_t i = std::min(ticks.size() - 1, std::size_t(std::lround(at * double(last))));
            if (i == 0 || i == previous) continue;
            previous = i;
            if (spent >= kSearchCost) return true;
            mesh = session.evaluate(ocean, ticks[i], error);
            ++spent;
            if (!mesh) return false;
            if (std::size_t(mesh->numVerts) != n) return true;
            motion.add({0.0, largestDifference(first.data(), mesh->verts, n), largestHeight(mesh->verts, n)});
            offer.change = motion.largestChange;
            offer.height = motion.largestHeight;
            if (motion.largestChange >= kOfferedFraction * motion.largestHeight) {
                moves = true;
                return true;
            }
        }
        return true;
    }

    // The first loop from lowest frames up, in rungs of a quarter, that moves.
    bool loopTime(long long lowest, std::optional<MotionOffer>& found, std::string& error) {
        for (long long frames = lowest; affords(); frames = std::max(frames + 1, frames + frames / 4)) {
            MotionOffer offer;
            bool moves = false;
            if (!loopOf(frames, offer, moves, error)) return false;
            if (moves) {
                found = offer;
                return true;
            }
        }
        return true;
    }

    // A time scale from wanted up (in rungs of rung) whose bake moves; wanted
    // is offered as three significant digits, rounded away from zero.
    bool timeScale(double wanted, double rung, std::optional<MotionOffer>& found, std::string& error) {
        while (affords()) {
            const double digits = std::pow(10.0, std::floor(std::log10(std::fabs(wanted))) - 2.0);
            const std::string text = optionText(std::copysign(std::ceil(std::fabs(wanted) / digits) * digits, wanted));
            MotionOffer offer;
            bool moves = false;
            if (!measure(bake.loopTime, std::strtof(text.c_str(), nullptr), offer, moves, error)) return false;
            if (moves) {
                offer.value = text;
                found = offer;
                return true;
            }
            wanted *= rung;
        }
        return true;
    }

    int spent = 0;

private:
    // Room for one more candidate: its ocean and its two frames.
    bool affords() const { return spent + kOceanCost + 2 <= kSearchCost; }

    bool loopOf(long long frames, MotionOffer& offer, bool& moves, std::string& error) {
        offer.value = optionText(double(frames) / bake.fps);
        offer.frames = frames;
        return measure(std::strtof(offer.value.c_str(), nullptr), bake.timeScale, offer, moves, error);
    }

    const StillBake& bake;
};

}  // namespace

bool searchMotion(const StillBake& bake, StillAdvice& advice, std::string& error) {
    advice = StillAdvice();
    Search search(bake);
    const double scale = std::fabs(double(bake.timeScale));
    if (bake.loop && scale > 0.0) {
        // No wave moves in a period shorter than the fastest wave's, nor in the
        // bake's own loop; just above that only the corner waves move, and
        // they are the smallest: the search starts an eighth above.
        const long long derived = (long long)std::ceil(shortestMovingPeriod() / scale * bake.fps - 1e-9);
        const long long lowest = std::max(derived + (derived + 7) / 8, (long long)bake.frames + 1);
        if (!search.loopTime(lowest, advice.loopTime, error)) return false;
        // The time scale that gives the loop found the same period.
        if (advice.loopTime) {
            const double period = double(advice.loopTime->frames) / bake.fps * double(bake.timeScale);
            return search.timeScale(period / std::fabs(double(bake.loopTime)), 1.25, advice.timeScale, error);
        }
        return search.timeScale(double(bake.timeScale) * 2.0, 2.0, advice.timeScale, error);
    }
    // A range moves with a larger time scale; so does a loop whose time scale is 0.
    const double change = bake.motion.largestChange, wanted = kOfferedFraction * bake.motion.largestHeight;
    if (scale > 0.0 && change > 0.0 && !bake.loop)
        return search.timeScale(double(bake.timeScale) * std::max(2.0, 2.0 * wanted / change), 2.0, advice.timeScale,
                                error);
    return search.timeScale(scale > 0.0 ? double(bake.timeScale) * 4.0 : 1.0, 4.0, advice.timeScale, error);
}

std::string stillWarning(const BakeMotion& m, std::size_t frames, bool loop, const StillAdvice& advice) {
    const std::string loopTimeOption = optionOf(&cli::ParameterValues::loopTime);
    const std::string timeScaleOption = optionOf(&cli::ParameterValues::timeScale);
    std::string text = "the surface does not move: no vertex moves more than " + shortest(m.largestChange) +
                       " over the " + std::to_string(frames) + " frames (under 1e-3 of the largest height, " +
                       shortest(m.largestHeight) + ")";
    if (loop) text += ": a loop stills every wave slower than one cycle per loop time x time scale";
    std::string measured;
    const MotionOffer* any = nullptr;
    for (const auto& [option, offer] : {std::pair{&loopTimeOption, &advice.loopTime},
                                        std::pair{&timeScaleOption, &advice.timeScale}}) {
        if (!*offer) continue;
        measured += (measured.empty() ? "" : ", or ") + offered(*option, **offer);
        any = &**offer;
    }
    if (any) {
        text += "; measured: " + measured + " (heights up to " + shortest(any->height) + ")";
        if (!loop) text += ", as would more frames";
    } else {
        text += loop ? "; a larger " + loopTimeOption + " or " + timeScaleOption + " would move it"
                     : "; a larger " + timeScaleOption + ", or more frames, would move it";
    }
    return text;
}

}  // namespace pelagon::bake
