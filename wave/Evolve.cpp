// One frame of the surface, literally: the spectra at simulation time tau, their
// transforms, and the vertices and texture vertices of the mesh. This is the
// reference that wave/EvolveLanes.cpp reproduces bit for bit.
//
// For the cells of rows j = 0 ... N/2 the height spectrum is
//   h = h0[k] * e + conj(h0[-k]) * conj(e),  e = (cos(tau*omega), sin(tau*omega))
// and the displacement spectra are (0, -kx/|k|) * h and (0, -kz/|k|) * h. Rows
// N/2+1 ... N-1 are filled by conjugate symmetry from the mirror cell -k, with
// the kx, kz and |k| of the cell that writes them; a later write replaces an
// earlier one. After the forward transforms (1/N^2 scaled) the sign pattern
// (-1)^(a+b) re-centres the frequencies.
#include <cmath>

#include "wave/PelagonSurface.h"
#include "wave/WaveVector.h"

namespace pelagon {
namespace {

constexpr float kTexelsPerCell = 0.125f;
constexpr int kForward = 1;

}  // namespace

void PelagonSurface::evolveReference(float tau, Mesh& mesh) {
    ++counters.evolutions;
    const int n = storedSettings.gridSize;
    const int half = n / 2;
    const Complex zero{0.0f, 0.0f};

    // Spectra at tau, with Hermitian completion.
    for (int i = 0; i < n; ++i) {
        const int mi = (n - i) % n;
        for (int j = 0; j <= half; ++j) {
            const int mj = (n - j) % n;
            const int idx = i + j * n;
            const int mir = mi + mj * n;

            const float kx = waveNumber(i, n, storedSettings.patchSizeX);
            const float kz = waveNumber(j, n, storedSettings.patchSizeZ);
            const float kl = kLength[idx];

            const float phi = tau * omega[idx];
            const Complex e{std::cos(phi), std::sin(phi)};
            const Complex h = h0[idx] * e + conj(h0[mir]) * conj(e);
            hTilde[idx] = h;
            if (kl > 0.0f) {
                const float inv = -1.0f / kl;
                dispX[idx] = Complex{0.0f, inv * kx} * h;
                dispZ[idx] = Complex{0.0f, inv * kz} * h;
            } else {
                dispX[idx] = zero;
                dispZ[idx] = zero;
            }

            if (j != half) {
                const Complex hm = conj(h);
                hTilde[mir] = hm;
                if (kl > 0.0f) {
                    const float inv = 1.0f / kl;
                    dispX[mir] = Complex{0.0f, inv * kx} * hm;
                    dispZ[mir] = Complex{0.0f, inv * kz} * hm;
                } else {
                    dispX[mir] = zero;
                    dispZ[mir] = zero;
                }
            }
        }
    }

    fft.fft2D(hTilde, kForward);
    fft.fft2D(dispX, kForward);
    fft.fft2D(dispZ, kForward);

    // Sign pattern.
    for (int b = 0; b < n; ++b) {
        for (int a = 0; a < n; ++a) {
            const float sign = ((a + b) % 2 == 0) ? 1.0f : -1.0f;
            const int g = a + b * n;
            hTilde[g] = hTilde[g] * sign;
            dispX[g] = dispX[g] * sign;
            dispZ[g] = dispZ[g] * sign;
        }
    }

    // Vertices: the last row and column repeat the first, one patch further on.
    const float waveHeight = storedSettings.waveHeight;
    const float chopSize = storedSettings.chopSize;
    const int w = n + 1;
    Point3* verts = mesh.verts;
    for (int p = 0; p <= n; ++p) {
        for (int q = 0; q <= n; ++q) {
            const int g = (p % n) + (q % n) * n;
            Point3& v = verts[p + q * w];
            v.x = chopSize * dispX[g].re + static_cast<float>(p) * cellSizeX;
            v.y = waveHeight * hTilde[g].re;
            v.z = chopSize * dispZ[g].re + static_cast<float>(q) * cellSizeZ;
        }
    }

    // Texture vertices: (q/8, p/8, 0) for vertex (p, q).
    UVVert* tVerts = mesh.tVerts;
    for (int a = 0; a <= n; ++a) {
        for (int b = 0; b <= n; ++b) {
            UVVert& uv = tVerts[a + b * w];
            uv.x = static_cast<float>(b) * kTexelsPerCell;
            uv.y = static_cast<float>(a) * kTexelsPerCell;
            uv.z = 0.0f;
        }
    }

    mesh.InvalidateGeomCache();
}

}  // namespace pelagon
