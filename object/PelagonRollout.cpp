/*
 * Describes the parameters to the user interface through two tables sharing one key, the block's
 * parameter index. CreateRollout hands the row table to the SDK together with the block, and
 * ParameterName looks up the name table.
 */
#include "object/PelagonRollout.h"

#include "object/ModuleServices.h"

using pelagon::PelagonParameters;

// The order must match the block's indices and the rows below: index 4 is "seed" here and the seed
// controls there. A parameter added or moved has to change in both tables.
const char* const parameterNames[PelagonParameters::kParameterCount + 1] = {
    "waveHeight", "chopSize", "smallWaveLength", "windSpeed", "seed",
    "timeScale",  "loopTime", "gridSubs",        "philipsA",  "numParameters",
};

// Limits are the rollout's only; values written to the block by other means are
// used as they stand.
PELAGON_INIT_ORDER(PELAGON_INIT_ROLLOUT) ParamUIDesc paramUIDescs[PelagonParameters::kParameterCount] = {
    ParamUIDesc(0, EDITTYPE_UNIVERSE, IDC_WAVEHEIGHT_EDIT, IDC_WAVEHEIGHT_SPIN, -10000.0f, 10000.0f, -1.0f),
    ParamUIDesc(1, EDITTYPE_UNIVERSE, IDC_CHOPSIZE_EDIT, IDC_CHOPSIZE_SPIN, -10000.0f, 10000.0f, -1.0f),
    ParamUIDesc(2, EDITTYPE_UNIVERSE, IDC_SMALLWAVELENGTH_EDIT, IDC_SMALLWAVELENGTH_SPIN, -10000.0f, 10000.0f, -1.0f),
    ParamUIDesc(3, EDITTYPE_UNIVERSE, IDC_WINDSPEED_EDIT, IDC_WINDSPEED_SPIN, -10000.0f, 10000.0f, -1.0f),
    ParamUIDesc(4, EDITTYPE_POS_INT, IDC_SEED_EDIT, IDC_SEED_SPIN, 0.0f, 100000.0f, 1.0f),
    ParamUIDesc(5, EDITTYPE_POS_FLOAT, IDC_TIMESCALE_EDIT, IDC_TIMESCALE_SPIN, 0.0f, 100000.0f, -1.0f),
    ParamUIDesc(6, EDITTYPE_POS_FLOAT, IDC_LOOPTIME_EDIT, IDC_LOOPTIME_SPIN, 0.0f, 100000.0f, -1.0f),
    ParamUIDesc(7, EDITTYPE_POS_INT, IDC_GRIDSUBS_EDIT, IDC_GRIDSUBS_SPIN, 1.0f, 14.0f, -1.0f),
    ParamUIDesc(8, EDITTYPE_POS_FLOAT, IDC_PHILIPSA_EDIT, IDC_PHILIPSA_SPIN, 0.0f, 0.1f, -1.0f),
};

namespace pelagon {

// The page is looked up in the module that PluginInstance names, so the entry routine must have
// run before. The caller keeps the returned map and destroys it with DestroyCPParamMap, as
// Pelagon::EndEditParams does.
IParamMap* CreateRollout(Interface* ip, IParamBlock* block) {
    static char title[] = "Geometric Properties";
    return CreateCPParamMap(paramUIDescs, PelagonParameters::kParameterCount,
                            block ? static_cast<IParamArray*>(block) : nullptr, ip, PluginInstance(),
                            MAKEINTRESOURCE(IDD_PANEL), title, 0);
}

// The upper bound is inclusive because the table has one entry more than there are parameters: 9
// gives "numParameters", while -1 and 10 give null.
const char* ParameterName(int index) {
    return index >= 0 && index <= PelagonParameters::kParameterCount ? parameterNames[index] : nullptr;
}

}  // namespace pelagon
