/*
 * Checks a parameter block's constants, keys, type conversion and cloning through SetValue, SetKey
 * and GetValue. Whether SetValue stores a constant or a key depends on the global animation
 * switch, on the parameter's type and on its animatable flag. GetValue also reports the interval
 * over which the value holds, and the tests check it along with the value.
 */
#include <gtest/gtest.h>

#include "sdk/ParamBlock.h"

namespace {

// Index 0 is the one parameter that takes keys; 1 is an integer and 2 a float without animation.
// The tests address them by index.
ParamBlockDescID kDescs[] = {
    {TYPE_FLOAT, nullptr, TRUE, 0},
    {TYPE_INT, nullptr, FALSE, 1},
    {TYPE_FLOAT, nullptr, FALSE, 2},
};

class ParamBlockTest : public ::testing::Test {
protected:
    void SetUp() override { block = CreateParameterBlock(kDescs, 3, 1); ASSERT_NE(block, nullptr); }
    void TearDown() override {
        // The switch is not part of the block, so it is turned off here in case a test ended while
        // it was on.
        AnimateOff();
        block->DeleteMe();
    }
    float floatAt(int i, TimeValue t, Interval* valid = nullptr) {
        // Starting from FOREVER, any narrower interval that comes back is the work of GetValue.
        Interval v = FOREVER;
        float f = -1.0f;
        EXPECT_TRUE(block->GetValue(i, t, f, v));
        if (valid) *valid = v;
        return f;
    }
    IParamBlock* block = nullptr;
};

}  // namespace

TEST(ParamBlockCreate, RejectsBadLayouts) {
    EXPECT_EQ(CreateParameterBlock(kDescs, 0, 1), nullptr);
    EXPECT_EQ(CreateParameterBlock(nullptr, 3, 1), nullptr);
    ParamBlockDescID bad[] = {{TYPE_POINT3, nullptr, FALSE, 0}};
    EXPECT_EQ(CreateParameterBlock(bad, 1, 1), nullptr);
}

TEST_F(ParamBlockTest, ConstantsNarrowNothingAndConvertBetweenTypes) {
    EXPECT_EQ(block->GetVersion(), 1u);
    EXPECT_TRUE(block->SetValue(0, 0, 2.5f));
    EXPECT_TRUE(block->SetValue(1, 0, 220282));
    Interval valid;
    EXPECT_EQ(floatAt(0, 123456, &valid), 2.5f);
    EXPECT_EQ(valid, FOREVER);
    int n = 0;
    Interval v = FOREVER;
    EXPECT_TRUE(block->GetValue(1, 5, n, v));
    EXPECT_EQ(n, 220282);
    EXPECT_EQ(v, FOREVER);
    // Saturating conversion when a float is written into an integer parameter.
    EXPECT_TRUE(block->SetValue(1, 0, 1e30f));
    EXPECT_TRUE(block->GetValue(1, 0, n, v));
    // A plain cast of 1e30 to int is undefined in C++, so the largest int shows that the value was
    // clamped.
    EXPECT_EQ(n, 2147483647);
    // Out-of-range indices are refused and change nothing.
    EXPECT_FALSE(block->SetValue(3, 0, 1.0f));
    EXPECT_FALSE(block->GetValue(-1, 0, n, v));
}

TEST_F(ParamBlockTest, AutoKeyInterpolatesAndHoldsOutsideTheKeys) {
    AnimateOn();
    block->SetValue(0, 0, 100.0f);
    block->SetValue(0, 4800, 300.0f);
    AnimateOff();
    EXPECT_EQ(block->NumKeys(0), 2);

    struct Case { TimeValue t; float value; Interval valid; };
    // Between the keys the value is linear and holds for a single tick: at 2400 of 4800 it is 100
    // + 200 / 2 = 200. At or outside the end keys it is constant, so the interval runs to infinity
    // on that side.
    const Case cases[] = {
        {-1000, 100.0f, Interval(TIME_NegInfinity, 0)},
        {0, 100.0f, Interval(TIME_NegInfinity, 0)},
        {2400, 200.0f, Interval(2400, 2400)},
        {1200, 150.0f, Interval(1200, 1200)},
        {4800, 300.0f, Interval(4800, TIME_PosInfinity)},
        {TIME_PosInfinity, 300.0f, Interval(4800, TIME_PosInfinity)},
    };
    for (const Case& c : cases) {
        Interval valid;
        EXPECT_EQ(floatAt(0, c.t, &valid), c.value) << c.t;
        EXPECT_EQ(valid, c.valid) << c.t;
    }
}

TEST_F(ParamBlockTest, AnimationOnlyKeysAnimatableFloats) {
    AnimateOn();
    block->SetValue(2, 100, 7.0f);
    block->SetValue(1, 100, 9);
    EXPECT_EQ(block->NumKeys(2), 0);
    EXPECT_EQ(block->NumKeys(1), 0);
    EXPECT_FALSE(block->SetKey(2, 0, 1.0f));
    // The value was set at time 100 but reads the same at -5, as a constant has no time.
    EXPECT_EQ(floatAt(2, -5), 7.0f);
}

TEST_F(ParamBlockTest, SettingAKeyedValueWithAnimationOffShiftsTheTrack) {
    block->SetKey(0, 0, 10.0f);
    block->SetKey(0, 100, 20.0f);
    // The change at t = 50 is 25 - 15 = 10, and it is added to both keys: 10 becomes 20 and 20
    // becomes 30.
    block->SetValue(0, 50, 25.0f);  // was 15 at t = 50
    EXPECT_EQ(floatAt(0, 0), 20.0f);
    EXPECT_EQ(floatAt(0, 100), 30.0f);
}

TEST_F(ParamBlockTest, KeysSpanningTheWholeTickRangeInterpolateWithoutOverflow) {
    block->SetKey(0, TIME_NegInfinity, -1.0f);
    block->SetKey(0, TIME_PosInfinity, 1.0f);
    // The distance between these keys is larger than the tick type can hold. Zero lies almost
    // exactly midway, hence the small tolerance.
    EXPECT_NEAR(floatAt(0, 0), 0.0f, 1e-6f);
}

TEST_F(ParamBlockTest, CloneIsIndependent) {
    block->SetValue(0, 0, 5.0f);
    RemapDir* remap = NewRemapDir();
    auto* copy = static_cast<IParamBlock*>(remap->CloneRef(block));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(remap->CloneRef(block), copy) << "one clone per cloning operation";
    // The copy outlives the directory that made it and is deleted separately below; TearDown
    // deletes only the original.
    remap->DeleteThis();
    copy->SetValue(0, 0, 6.0f);
    EXPECT_EQ(floatAt(0, 0), 5.0f);
    copy->DeleteMe();
}
