/*
 * Rejection sampling inside the unit circle turns uniform draws from the shared generator into two
 * normal values.
 */
#include "wave/GaussianPair.h"

#include <cmath>

#include "wave/CrtRandom.h"

namespace pelagon {
namespace {

// The single-precision value of 1/32767.
constexpr float kInvRandMax = 3.0518509e-5f;

double uniform() {
    const float u = static_cast<float>(pelagon::rand()) * kInvRandMax * 2.0f - 1.0f;
    return static_cast<double>(u);
}

}  // namespace

void gaussianPair(float& first, float& second) {
    double u1;
    double u2;
    double w;
    do {
        u1 = uniform();
        u2 = uniform();
        w = u2 * u2 + u1 * u1;
    } while (w >= 1.0);
    // No r maps u to zero (that needs 16383.5), so w is positive and the division stays finite.
    const double f = std::sqrt(-2.0 * std::log(w) / w);
    first = static_cast<float>(f * u1);
    second = static_cast<float>(f * u2);
}

}  // namespace pelagon
