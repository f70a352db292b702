// The tools' table of the nine parameters against the plug-in's own tables, as
// the loaded module reports them: the block's descriptors (type, animatable),
// the object's parameter names, the rollout's rows (limits) and the block a new
// object starts with (defaults).
#include <gtest/gtest.h>

#include <string>

#include "sdk/ParamMap.h"
#include "tools/ocean/OceanSession.h"
#include "tools/ocean/ParameterValues.h"
#include "wave/FloatBits.h"

using pelagon::cli::kOceanParameters;
using pelagon::cli::kParameterCount;
using pelagon::cli::OceanParameter;
using pelagon::cli::OceanSession;
using pelagon::cli::ParameterValues;

TEST(OceanParameters, RowsAreThePluginsBlockRolloutAndNames) {
    OceanSession session;
    std::string error;
    ASSERT_TRUE(session.open(PELAGON_TEST_PLUGIN, error)) << error;
    // Made by the plug-in alone, so its block holds the plug-in's defaults.
    SimpleObject* ocean = session.host().CreateObject(session.oceanClass());
    ASSERT_NE(ocean, nullptr);
    IParamBlock* block = ocean->pblock;
    ASSERT_EQ(block->NumParams(), int(kParameterCount));
    EXPECT_EQ(ocean->GetParameterName(int(kParameterCount)), "numParameters");

    session.host().OpenRollout(ocean);
    ASSERT_EQ(LiveParamMaps(), 1);
    IParamMap* rollout = LiveParamMapAt(0);
    ASSERT_EQ(rollout->NumRows(), int(kParameterCount));

    const ParameterValues made = pelagon::cli::readParameters(block, 0);
    for (const OceanParameter& p : kOceanParameters) {
        SCOPED_TRACE(p.option);
        EXPECT_EQ(block->GetParameterType(p.index), p.type);
        EXPECT_EQ(block->IsAnimatable(p.index) != FALSE, p.animatable);
        EXPECT_EQ(std::string(ocean->GetParameterName(p.index).data()), p.blockName);
        const ParamUIDesc& row = rollout->Row(p.index);
        EXPECT_EQ(row.pbIndex, p.index);
        EXPECT_EQ(row.lowLim, p.rolloutLow);
        EXPECT_EQ(row.highLim, p.rolloutHigh);
        if (p.real) {
            EXPECT_EQ(pelagon::bitsOf(made.*p.real), pelagon::bitsOf(p.realDefault));
        } else {
            EXPECT_EQ(made.*p.integer, p.integerDefault);
        }
    }
    session.host().CloseRollout(ocean);
    session.host().Delete(ocean);
}
