/*
 * Checks membership and intersection of time ranges that include both of their ends. The edge
 * cases are the empty range, which must differ from one that starts at TIME_NegInfinity, and
 * ranges that touch or just miss each other.
 */
#include <gtest/gtest.h>

#include "sdk/Interval.h"

TEST(Interval, EmptyRangeContainsNoTimeAtAll) {
    EXPECT_TRUE(NEVER.Empty());
    EXPECT_FALSE(NEVER.InInterval(TIME_NegInfinity));
    EXPECT_FALSE(NEVER.InInterval(0));
    EXPECT_TRUE(Interval().Empty());
    EXPECT_TRUE(FOREVER.InInterval(TIME_NegInfinity));
    EXPECT_TRUE(FOREVER.InInterval(TIME_PosInfinity));
    // A range that merely starts at negative infinity is not empty.
    EXPECT_TRUE(Interval(TIME_NegInfinity, 0).InInterval(TIME_NegInfinity));
}

TEST(Interval, InstantHoldsExactlyItsTime) {
    Interval i;
    i.SetInstant(4800);
    EXPECT_TRUE(i.InInterval(4800));
    EXPECT_FALSE(i.InInterval(4799));
    EXPECT_FALSE(i.InInterval(4801));
}

TEST(Interval, Intersection) {
    struct Case { Interval a, b, expected; };
    // Ranges sharing one tick meet in that tick: 0..10 and 10..20 give 10..10, while 11..20 gives
    // NEVER.
    const Case cases[] = {
        {FOREVER, Interval(3, 9), Interval(3, 9)},
        {Interval(0, 10), Interval(5, 20), Interval(5, 10)},
        {Interval(0, 10), Interval(10, 20), Interval(10, 10)},
        {Interval(0, 10), Interval(11, 20), NEVER},
        {NEVER, FOREVER, NEVER},
        {Interval(TIME_NegInfinity, 0), Interval(0, TIME_PosInfinity), Interval(0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a & c.b, c.expected) << c.a.Start() << ".." << c.a.End() << " & " << c.b.Start() << ".." << c.b.End();
        // The operands are swapped here, so both operators and both orders must agree.
        Interval x = c.b;
        x &= c.a;
        EXPECT_EQ(x, c.expected);
    }
}
