/*
 * Checks the parameter record both as plain data and as a partner of the host's parameter block.
 * The tests create a block from the record's defaults, change it through WriteBlock, SetValue or
 * SetKey, and read it back with ReadBlock at chosen times. Grid size gets special attention
 * because the block stores an exponent while the record holds the resulting size. The returned
 * validity interval is checked alongside the values, for constant parameters, for an animated one
 * and for a null block.
 */
#include "wave/PelagonParameters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "SurfaceFixture.h"
#include "wave/FloatBits.h"

namespace pelagon {
namespace {

using testing::makeBlock;


// Floats are compared by bit pattern, so 0.0 and -0.0 count as different and a NaN equals an
// identical NaN. The round trip must therefore keep the exact value, not merely a close one.
void expectSameRecord(const PelagonParameters& a, const PelagonParameters& b) {
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(bitsOf(a.waveHeight), bitsOf(b.waveHeight));
    EXPECT_EQ(bitsOf(a.chopSize), bitsOf(b.chopSize));
    EXPECT_EQ(bitsOf(a.windSpeed), bitsOf(b.windSpeed));
    EXPECT_EQ(bitsOf(a.timeScale), bitsOf(b.timeScale));
    EXPECT_EQ(bitsOf(a.loopTime), bitsOf(b.loopTime));
    EXPECT_EQ(bitsOf(a.smallWaveLength), bitsOf(b.smallWaveLength));
    EXPECT_EQ(a.gridSize, b.gridSize);
    EXPECT_EQ(bitsOf(a.patchSizeX), bitsOf(b.patchSizeX));
    EXPECT_EQ(bitsOf(a.patchSizeZ), bitsOf(b.patchSizeZ));
    EXPECT_EQ(bitsOf(a.philipsA), bitsOf(b.philipsA));
}

TEST(PelagonParameters, IsElevenPlainFields) {
    static_assert(std::is_trivially_copyable_v<PelagonParameters>);
    // Eleven four-byte fields leave no room for padding. Code that compares whole records with
    // memcmp, as the update cycle tests do, depends on that.
    static_assert(sizeof(PelagonParameters) == 11 * 4);
}

TEST(PelagonParameters, Defaults) {
    const PelagonParameters p;
    EXPECT_EQ(p.seed, 220282);
    EXPECT_EQ(p.waveHeight, 200.0f);
    EXPECT_EQ(p.chopSize, 500.0f);
    EXPECT_EQ(p.windSpeed, 1000.0f);
    EXPECT_EQ(p.timeScale, 1.0f);
    EXPECT_EQ(p.loopTime, 0.0f);
    // This is the bit pattern of 0.01f.
    EXPECT_EQ(bitsOf(p.smallWaveLength), 0x3C23D70Au);
    EXPECT_EQ(p.gridSize, 128);
    EXPECT_EQ(p.patchSizeX, 800.0f);
    EXPECT_EQ(p.patchSizeZ, 800.0f);
    // This is the bit pattern of 0.0008f.
    EXPECT_EQ(bitsOf(p.philipsA), 0x3A51B717u);
}

TEST(PelagonParameters, DescriptorTable) {
    for (int i = 0; i < 9; ++i) {
        const ParamBlockDescID& d = PelagonParameters::paramDescs[i];
        // Indices 4 and 7 are the seed and the grid subdivision; the first four parameters are the
        // ones that can be animated.
        EXPECT_EQ(d.type, (i == 4 || i == 7) ? TYPE_INT : TYPE_FLOAT) << i;
        EXPECT_EQ(d.user, nullptr) << i;
        EXPECT_EQ(d.animatable, i <= 3 ? TRUE : FALSE) << i;
        EXPECT_EQ(d.id, static_cast<DWORD>(i)) << i;
    }
}

TEST(PelagonParameters, NewBlockHoldsTheDefaults) {
    testing::BlockPtr block = makeBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->NumParams(), 9);
    EXPECT_EQ(block->GetVersion(), 1u);
    Interval valid = FOREVER;
    int gridSubs = 0, seed = 0;
    float waveHeight = 0, philipsA = 0;
    block->GetValue(testing::kGridSubs, 0, gridSubs, valid);
    block->GetValue(testing::kSeed, 0, seed, valid);
    block->GetValue(testing::kWaveHeight, 0, waveHeight, valid);
    block->GetValue(testing::kPhilipsA, 0, philipsA, valid);
    // The block holds the exponent: 7 stands for the record's grid size of 1 << 7 = 128.
    EXPECT_EQ(gridSubs, 7);
    EXPECT_EQ(seed, 220282);
    EXPECT_EQ(waveHeight, 200.0f);
    EXPECT_EQ(bitsOf(philipsA), 0x3A51B717u);
}

TEST(PelagonParameters, RoundTripAtAnyTime) {
    PelagonParameters written;
    written.seed = -17;
    written.waveHeight = -3.25f;
    written.chopSize = 1e30f;  // outside every spinner limit: taken as it stands
    written.windSpeed = 0.0f;
    written.timeScale = 2.5f;
    written.loopTime = -4.0f;
    written.smallWaveLength = 0.5f;
    // A power of two, since the block can keep only the exponent: 4096 goes in as 12 and comes
    // back as 1 << 12.
    written.gridSize = 4096;
    written.philipsA = 1e-9f;
    testing::BlockPtr block = makeBlock();
    written.WriteBlock(block.get());

    // Nothing is keyed, so the time must not matter, whether negative or at the far end of the
    // range.
    for (TimeValue t : {0, -4800, 123456, TIME_PosInfinity}) {
        PelagonParameters read;
        Interval valid;
        EXPECT_EQ(read.ReadBlock(valid, block.get(), t), FOREVER) << t;
        expectSameRecord(read, written);
    }
}

TEST(PelagonParameters, ReadingTheNewBlockGivesTheDefaults) {
    testing::BlockPtr block = makeBlock();
    PelagonParameters read;
    read.patchSizeX = 1.0f;  // untouched by ReadBlock
    Interval valid;
    Interval& returned = read.ReadBlock(valid, block.get(), 9600);
    EXPECT_EQ(&returned, &valid);
    EXPECT_EQ(read.patchSizeX, 1.0f);
    // The default is put back so that the whole record can be compared with a fresh one.
    read.patchSizeX = 800.0f;
    expectSameRecord(read, PelagonParameters());
}

struct GridSubsCase {
    int gridSubs;
    int gridSize;
};

class GridSubsRead : public ::testing::TestWithParam<GridSubsCase> {};

// The exponent is limited to 1..14 before it is used: 0 and negative values read as 1 and give 2,
// while 15 and above read as 14 and give 16384. Patch sizes stay at 800 whatever the grid.
TEST_P(GridSubsRead, GivesAPowerOfTwoWithinRange) {
    testing::BlockPtr block = makeBlock();
    block->SetValue(testing::kGridSubs, 0, GetParam().gridSubs);
    PelagonParameters read;
    Interval valid;
    read.ReadBlock(valid, block.get(), 0);
    EXPECT_EQ(read.gridSize, GetParam().gridSize);
    EXPECT_EQ(read.patchSizeX, 800.0f);
    EXPECT_EQ(read.patchSizeZ, 800.0f);
}

// Both ends of the range, values just outside them, and 31 and 100, where an unlimited shift of an
// int would go wrong. The last case is the smallest int, written as a subtraction because
// 2147483648 does not fit an int literal.
INSTANTIATE_TEST_SUITE_P(Values, GridSubsRead,
                         ::testing::Values(GridSubsCase{1, 2}, GridSubsCase{7, 128}, GridSubsCase{14, 16384},
                                           GridSubsCase{-1, 2}, GridSubsCase{0, 2}, GridSubsCase{15, 16384},
                                           GridSubsCase{31, 16384}, GridSubsCase{100, 16384},
                                           GridSubsCase{-2147483647 - 1, 2}));

TEST(PelagonParameters, AnimatedParameterNarrowsTheInterval) {
    testing::BlockPtr block = makeBlock();
    ASSERT_TRUE(block->SetKey(testing::kWaveHeight, 0, 100.0f));
    ASSERT_TRUE(block->SetKey(testing::kWaveHeight, 4800, 300.0f));

    PelagonParameters read;
    Interval valid;
    read.ReadBlock(valid, block.get(), 2400);
    // Halfway between the keys: 100 + (300 - 100) * 2400 / 4800 = 200.
    EXPECT_EQ(read.waveHeight, 200.0f);
    EXPECT_EQ(valid, Interval(2400, 2400));

    // The interval still holds the single instant 2400 from the previous read. ReadBlock must
    // start afresh instead of narrowing it, or 9600 could not lie inside the result.
    read.ReadBlock(valid, block.get(), 9600);
    EXPECT_EQ(read.waveHeight, 300.0f);
    EXPECT_TRUE(valid.InInterval(9600));
    EXPECT_FALSE(valid.InInterval(2400));
}

TEST(PelagonParameters, NullBlock) {
    PelagonParameters record;
    record.seed = 5;
    // Starting from NEVER shows that the interval is overwritten even without a block, while the
    // record keeps its fields.
    Interval valid = NEVER;
    EXPECT_EQ(record.ReadBlock(valid, nullptr, 0), FOREVER);
    EXPECT_EQ(record.seed, 5);
    record.WriteBlock(nullptr);  // writes nothing, does not crash
}

}  // namespace
}  // namespace pelagon
