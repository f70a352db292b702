/*
 * Derives normal, Jacobian and foam for each texel from central differences of the displacement
 * field. sizeMaps must run first with the fields' n, because mapsRow indexes the maps by that n
 * without resizing them. mapsRow writes row j alone, so rows may be done in any order once the
 * field rows they read are filled.
 */
#include "tools/surface/SurfaceMaps.h"

#include <algorithm>
#include <cmath>

namespace pelagon::surface {

void sizeMaps(int n, SurfaceMaps& maps) {
    const std::size_t texels = std::size_t(n) * std::size_t(n);
    maps.n = n;
    maps.normal.resize(3 * texels);
    maps.jacobian.resize(texels);
    maps.foam.resize(texels);
}

void mapsRow(const SurfaceFields& fields, const FoamSettings& foam, SurfaceMaps& maps, int j) {
    const int n = fields.n;
    // The two neighbours lie two cells apart, hence the factor 2.
    const double inverseSpan = 1.0 / (2.0 * double(fields.cellSize));
    const float* d = fields.displacement.data();
    // Adding n - 1 rather than subtracting 1 keeps the left side of % non-negative, so row 0 wraps
    // to n - 1.
    const int up = (j + 1) % n, down = (j + n - 1) % n;
    for (int i = 0; i < n; ++i) {
        const int right = (i + 1) % n, left = (i + n - 1) % n;
        const float* r = d + 3 * std::size_t(right + j * n);
        const float* l = d + 3 * std::size_t(left + j * n);
        const float* u = d + 3 * std::size_t(i + up * n);
        const float* w = d + 3 * std::size_t(i + down * n);
        // Derivatives along X (from the neighbours left and right) and Z.
        const double dxdx = (double(r[0]) - double(l[0])) * inverseSpan;
        const double dhdx = (double(r[1]) - double(l[1])) * inverseSpan;
        const double dzdx = (double(r[2]) - double(l[2])) * inverseSpan;
        const double dxdz = (double(u[0]) - double(w[0])) * inverseSpan;
        const double dhdz = (double(u[1]) - double(w[1])) * inverseSpan;
        const double dzdz = (double(u[2]) - double(w[2])) * inverseSpan;
        // Tx = (1 + dxdx, dhdx, dzdx), Tz = (dxdz, dhdz, 1 + dzdz), N = Tz x Tx.
        const double nx = dhdz * dzdx - (1.0 + dzdz) * dhdx;
        const double ny = (1.0 + dzdz) * (1.0 + dxdx) - dxdz * dzdx;
        const double nz = dxdz * dhdx - dhdz * (1.0 + dxdx);
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        const std::size_t t = std::size_t(i + j * n);
        float* out = &maps.normal[3 * t];
        if (length > 0.0) {
            out[0] = float(nx / length);
            out[1] = float(ny / length);
            out[2] = float(nz / length);
        } else {
            // Parallel tangents leave no normal, and a NaN length also lands here; the flat sea's
            // normal stands in.
            out[0] = 0.0f;
            out[1] = 1.0f;
            out[2] = 0.0f;
        }
        maps.jacobian[t] = float(ny);
        // With the default settings a J of 0.1 gives 2 * (0.4 - 0.1) = 0.6, and below -0.1 foam
        // stays at 1.
        maps.foam[t] = float(std::clamp(foam.gain * (foam.threshold - ny), 0.0, 1.0));
    }
}

void computeMaps(const SurfaceFields& fields, const FoamSettings& foam, SurfaceMaps& maps) {
    sizeMaps(fields.n, maps);
    for (int j = 0; j < fields.n; ++j) mapsRow(fields, foam, maps, j);
}

}  // namespace pelagon::surface
