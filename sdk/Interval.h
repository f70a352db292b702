// A closed range of host time, [start, end] in ticks.
//
// FOREVER covers the whole time line; NEVER is the empty range, stored as
// [TIME_NegInfinity, TIME_NegInfinity] and containing no time at all, not even
// TIME_NegInfinity itself.
#pragma once

#include "sdk/SdkApi.h"

class Interval {
public:
    constexpr Interval(TimeValue s, TimeValue e) : start(s), end(e) {}
    // The default range is empty, as the host's is.
    constexpr Interval() : start(TIME_NegInfinity), end(TIME_NegInfinity) {}

    constexpr TimeValue Start() const { return start; }
    constexpr TimeValue End() const { return end; }
    void SetStart(TimeValue s) { start = s; }
    void SetEnd(TimeValue e) { end = e; }
    void Set(TimeValue s, TimeValue e) { start = s; end = e; }
    void SetInfinite() { start = TIME_NegInfinity; end = TIME_PosInfinity; }
    void SetEmpty() { start = TIME_NegInfinity; end = TIME_NegInfinity; }
    void SetInstant(TimeValue t) { start = t; end = t; }

    constexpr bool Empty() const { return start == TIME_NegInfinity && end == TIME_NegInfinity; }
    // Whether t lies inside the range; never true of the empty range.
    constexpr BOOL InInterval(TimeValue t) const { return !Empty() && start <= t && t <= end; }
    constexpr BOOL Contains(TimeValue t) const { return InInterval(t); }

    // Intersection; disjoint ranges give the empty range.
    constexpr Interval operator&(const Interval& o) const {
        if (Empty() || o.Empty()) return Interval();
        TimeValue s = start > o.start ? start : o.start;
        TimeValue e = end < o.end ? end : o.end;
        return s <= e ? Interval(s, e) : Interval();
    }
    Interval& operator&=(const Interval& o) { return *this = *this & o; }

    constexpr bool operator==(const Interval& o) const { return start == o.start && end == o.end; }
    constexpr bool operator!=(const Interval& o) const { return !(*this == o); }

private:
    TimeValue start;
    TimeValue end;
};

constexpr Interval FOREVER(TIME_NegInfinity, TIME_PosInfinity);
constexpr Interval NEVER(TIME_NegInfinity, TIME_NegInfinity);
