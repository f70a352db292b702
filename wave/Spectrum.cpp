// Initial amplitudes, wave-vector lengths and frequencies of the surface.
//
// One Gaussian pair per cell, drawn after srand(seed) in the order i outer,
// j inner, so a seed always gives the same amplitudes for a given grid:
//   h0     = (s * (xi_r + i xi_i)) * sqrt(P(k)),  s = 1/sqrt(2)
//   kLength = |k|
//   omega  = fastSqrt(|k| * 9.81), snapped down to a whole multiple of the loop
//            frequency 2pi/loopPeriod when loopPeriod != 0.
#include <cmath>

#include "sdk/Point.h"
#include "wave/CrtRandom.h"
#include "wave/FastSqrt.h"
#include "wave/GaussianPair.h"
#include "wave/LoopFloor.h"
#include "wave/PelagonSurface.h"
#include "wave/WaveVector.h"

namespace pelagon {
namespace {

constexpr float kGravity = 9.81f;
// The single-precision value of 1/9.81.
constexpr float kInvGravity = 0.101936795f;

}  // namespace

// P(k) = exp(-1/(L*L*k2)) / (k2*k2) * exp(-l^2*k2) * (kx^2/k2) * A, left to
// right, with k2 = |k|^2, L = windSpeed^2 / 9.81 and l = smallWaveLength. Zero
// for k = 0. windSpeed 0 gives exp(-inf) = 0.
float PelagonSurface::phillips(float kx, float kz) const {
    const float k2 = kz * kz + kx * kx;
    if (!(k2 > 0.0f)) return 0.0f;
    const float windSpeed = storedSettings.windSpeed;
    const float smallWaveLength = storedSettings.smallWaveLength;
    const float l = windSpeed * windSpeed * kInvGravity;
    return std::exp(-1.0f / (l * l * k2)) / (k2 * k2) * std::exp(-(smallWaveLength * smallWaveLength) * k2) *
           (kx * kx / k2) * storedSettings.philipsA;
}

void PelagonSurface::initSpectrumReference() {
    const float s = 1.0f / std::sqrt(2.0f);
    pelagon::srand(static_cast<unsigned int>(storedSettings.seed));
    if (loopPeriod != 0.0f) loopOmega = kTwoPi / loopPeriod;

    const int n = storedSettings.gridSize;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            float xiR;
            float xiI;
            gaussianPair(xiR, xiI);
            const float kx = waveNumber(i, n, storedSettings.patchSizeX);
            const float kz = waveNumber(j, n, storedSettings.patchSizeZ);
            const float p = phillips(kx, kz);
            const int idx = i + j * n;
            h0[idx] = (Complex{xiR, xiI} * s) * std::sqrt(p);
            kLength[idx] = Point2(kx, kz).Length();
            float w = fastSqrt(kLength[idx] * kGravity);
            if (loopPeriod != 0.0f) w = loopFloor(w / loopOmega) * loopOmega;
            omega[idx] = w;
        }
    }
}

}  // namespace pelagon
