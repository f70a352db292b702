// The "Geometric Properties" rollout, driven as a user would drive it.
#include "HostFixture.h"
#include "sdk/FaultInjection.h"

using pelagon::test::Host;
using pelagon::test::intParam;
using pelagon::test::ScopedObject;

namespace {

// The rollout an object opened: the host's one live map.
IParamMap* OpenFor(SimpleObject* o) {
    // Opening must leave exactly one live map, so index 0 is the map just opened. A test that
    // ended without closing its rollout would break this count for the next one. The tests use the
    // returned pointer only until CloseRollout.
    Host().OpenRollout(o);
    EXPECT_EQ(LiveParamMaps(), 1);
    return LiveParamMapAt(0);
}


}  // namespace

TEST(Rollout, WithoutAnOpenRolloutRefreshAndCloseChangeNothing) {
    ScopedObject o;
    // No rollout was opened, so the refresh and both closes have nothing to act on; the second
    // close shows that closing can be repeated. The default seed at index 4 must still read
    // 220282.
    o->InvalidateUI();
    Host().CloseRollout(o.get());
    Host().CloseRollout(o.get());
    EXPECT_EQ(LiveParamMaps(), 0);
    EXPECT_EQ(intParam(o.get(), 4), 220282);
}

TEST(Rollout, IsMadeFromTheRowTableOverDialog102) {
    ScopedObject o;
    IParamMap* map = OpenFor(o.get());
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(map->Title(), "Geometric Properties");
    EXPECT_EQ(map->DialogId(), 102);
    EXPECT_EQ(map->Flags(), 0u);
    EXPECT_EQ(map->Instance(), pelagon::test::Module().Handle());
    EXPECT_EQ(map->GetParamBlock(), static_cast<IParamArray*>(o->pblock));
    struct Row { int index; EditSpinnerType type; int edit, spin; float low, high, scale; };
    const Row rows[] = {
        {0, EDITTYPE_UNIVERSE, 20, 19, -10000.0f, 10000.0f, -1.0f},
        {1, EDITTYPE_UNIVERSE, 21, 22, -10000.0f, 10000.0f, -1.0f},
        {2, EDITTYPE_UNIVERSE, 23, 24, -10000.0f, 10000.0f, -1.0f},
        {3, EDITTYPE_UNIVERSE, 25, 26, -10000.0f, 10000.0f, -1.0f},
        {4, EDITTYPE_POS_INT, 28, 29, 0.0f, 100000.0f, 1.0f},
        {5, EDITTYPE_POS_FLOAT, 27, 30, 0.0f, 100000.0f, -1.0f},
        {6, EDITTYPE_POS_FLOAT, 31, 32, 0.0f, 100000.0f, -1.0f},
        {7, EDITTYPE_POS_INT, 33, 34, 1.0f, 14.0f, -1.0f},
        {8, EDITTYPE_POS_FLOAT, 35, 36, 0.0f, 0.1f, -1.0f},
    };
    // Asserted, not just expected, because the loop reads rows 0 to 8 and a shorter table has
    // nothing there.
    ASSERT_EQ(map->NumRows(), 9);
    for (int r = 0; r < 9; ++r) {
        const ParamUIDesc& d = map->Row(r);
        EXPECT_EQ(d.pbIndex, rows[r].index) << r;
        EXPECT_EQ(d.spinType, rows[r].type) << r;
        EXPECT_EQ(d.idEdit, rows[r].edit) << r;
        EXPECT_EQ(d.idSpin, rows[r].spin) << r;
        // Limits are compared without tolerance, so the 0.1f of the last row must be the same
        // single-precision value in the table.
        EXPECT_EQ(d.lowLim, rows[r].low) << r;
        EXPECT_EQ(d.highLim, rows[r].high) << r;
        EXPECT_EQ(d.scale, rows[r].scale) << r;
        EXPECT_EQ(d.dim, defaultDim) << r;
    }
    Host().CloseRollout(o.get());
    EXPECT_EQ(LiveParamMaps(), 0);
}

TEST(Rollout, SpinnersClampWhileTheBlockKeepsWhatIsWrittenDirectly) {
    ScopedObject o;
    IParamMap* map = OpenFor(o.get());
    // The default seed lies above the spinner's limit; the rollout shows it as is.
    EXPECT_EQ(map->GetSpinnerValue(29), 220282.0f);
    struct Case { int spin; float typed; int index; float stored; };
    const Case cases[] = {
        {29, 500000.0f, 4, 100000.0f},  // seed: clamped high
        {29, -3.0f, 4, 0.0f},           // seed: clamped low
        {34, 20.0f, 7, 14.0f},          // gridSubs
        {34, 0.0f, 7, 1.0f},
        {36, 0.5f, 8, 0.1f},            // philipsA: single-precision 0.1
        {19, -20000.0f, 0, -10000.0f},  // waveHeight
        {30, 2.5f, 5, 2.5f},            // timeScale: inside the limits
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(map->SetSpinnerValue(c.spin, c.typed));
        EXPECT_EQ(map->GetSpinnerValue(c.spin), c.stored) << c.spin;
        float v = 0.0f;
        Interval valid = FOREVER;
        // The float overload also reads the integer parameters 4 and 7, so one check serves every
        // row. Typing 500000 into spinner 29 must leave 100000 in the spinner and at index 4 of
        // the block.
        o->pblock->GetValue(c.index, 0, v, valid);
        EXPECT_EQ(v, c.stored) << c.spin;
    }
    // No row has spinner 99, so the write is refused.
    EXPECT_FALSE(map->SetSpinnerValue(99, 1.0f));
    // A value written into the block by other means is kept, and the refreshed
    // rollout shows it.
    o->pblock->SetValue(4, 0, 5000000);
    o->InvalidateUI();
    // Fifty times the spinner's limit of 100000, but below 2^24, so a float shows the integer
    // exactly.
    EXPECT_EQ(map->GetSpinnerValue(29), 5000000.0f);
    EXPECT_EQ(intParam(o.get(), 4), 5000000);
    Host().CloseRollout(o.get());
}

TEST(Rollout, SpinnerWritesAtTheCurrentTimeSetKeysWhileAnimating) {
    ScopedObject o;
    IParamMap* map = OpenFor(o.get());
    AnimateOn();
    Host().SetTime(0);
    map->SetSpinnerValue(19, 100.0f);
    Host().SetTime(4800);
    map->SetSpinnerValue(19, 300.0f);
    AnimateOff();
    Host().SetTime(2400);
    o->InvalidateUI();
    // Time 2400 is halfway between the keys at 0 and 4800, so 100 and 300 give 200. Animating is
    // off by then, and no third key may appear.
    EXPECT_EQ(map->GetSpinnerValue(19), 200.0f);
    EXPECT_EQ(o->pblock->NumKeys(0), 2);
    Host().SetTime(0);
    Host().CloseRollout(o.get());
}

#if defined(PELAGON_FAULT_INJECTION)
TEST(Rollout, AnObjectWithoutABlockOpensARolloutOverNoBlock) {
    ScopedObject bare(pelagon::test::ObjectWithoutBlock());
    ASSERT_NE(bare.get(), nullptr);
    // Makes sure the object really lacks its block; otherwise the checks below would be run on an
    // ordinary object.
    ASSERT_EQ(bare->pblock, nullptr);
    IParamMap* map = OpenFor(bare.get());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetParamBlock(), nullptr);
    // Spinner 19 is in the row table, so the refusal comes from the absent block, not from an
    // unknown control.
    EXPECT_FALSE(map->SetSpinnerValue(19, 1.0f));
    bare->InvalidateUI();
    Host().CloseRollout(bare.get());
    EXPECT_EQ(LiveParamMaps(), 0);
}
#endif
