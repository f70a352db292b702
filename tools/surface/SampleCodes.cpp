#include "tools/surface/SampleCodes.h"

#include <cmath>

namespace pelagon::surface {

std::uint16_t encodeSample(double value, const PngEncoding& encoding) {
    double unit = (value - double(encoding.offset)) / double(encoding.range);
    if (!(unit > 0.0)) return 0;  // also NaN, and any range of 0
    if (unit >= 1.0) return 65535;
    return std::uint16_t(std::lround(unit * 65535.0));
}

}  // namespace pelagon::surface
