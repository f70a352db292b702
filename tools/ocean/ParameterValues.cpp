/*
 * Walks the rows of kOceanParameters to write, read and print the values, so the table alone
 * decides order and type.
 */
#include "tools/ocean/ParameterValues.h"

#include "sdk/ParamBlock.h"
#include "tools/formats/FloatText.h"

namespace pelagon::cli {

std::string describeParameters(const ParameterValues& v) {
    std::string text;
    for (const OceanParameter& p : kOceanParameters) {
        if (!text.empty()) text += ' ';
        text += std::string("--") + p.option + " " +
                (p.real ? formats::formatShortest(v.*p.real) : std::to_string(v.*p.integer));
    }
    return text;
}

void writeParameters(const ParameterValues& v, IParamBlock* block) {
    for (const OceanParameter& p : kOceanParameters) {
        // Each row has just one of real and integer set, so a null real means an int, and the
        // field's type picks the SetValue overload.
        if (p.real) {
            block->SetValue(p.index, 0, v.*p.real);
        } else {
            block->SetValue(p.index, 0, v.*p.integer);
        }
    }
}

ParameterValues readParameters(IParamBlock* block, TimeValue t) {
    ParameterValues v;
    // GetValue needs an interval to narrow; it is dropped, since only the values at t are wanted.
    Interval valid = FOREVER;
    for (const OceanParameter& p : kOceanParameters) {
        if (p.real) {
            block->GetValue(p.index, t, v.*p.real, valid);
        } else {
            block->GetValue(p.index, t, v.*p.integer, valid);
        }
    }
    return v;
}

}  // namespace pelagon::cli
