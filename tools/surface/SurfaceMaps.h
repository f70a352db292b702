// Normal and foam maps of the displaced surface, from its fields.
//
// The displaced grid point of texel (i, j) is P = (i*c + Dx, h, j*c + Dz), with
// c the cell size. Its derivatives along X and Z are central differences over
// one cell on each side, taken across the patch's edges by wrapping the texel
// index (the fields are periodic), so the maps tile like the surface:
//   Tx = dP/dx = (1 + dDx/dx, dh/dx, dDz/dx)
//   Tz = dP/dz = (dDx/dz, dh/dz, 1 + dDz/dz)
// The normal is Tz x Tx normalised; it points along +Y on a flat sea, and its Y
// component before normalising is the Jacobian of the horizontal displacement,
//   J = (1 + dDx/dx)(1 + dDz/dz) - dDx/dz * dDz/dx,
// so where the surface folds over itself (J < 0) the normal points down.
// Foam is clamp(gain * (threshold - J), 0, 1): none while the surface is
// stretched or mildly squeezed, growing as it is pinched towards folding.
// The arithmetic is double precision; the maps are stored as float.
#pragma once

#include <vector>

#include "tools/surface/SurfaceFields.h"

namespace pelagon::surface {

struct FoamSettings {
    double threshold = 0.4;  // foam where J falls below this
    double gain = 2.0;       // foam per unit of J below the threshold
};

struct SurfaceMaps {
    int n = 0;
    std::vector<float> normal;    // three floats per texel, unit length
    std::vector<float> jacobian;  // one per texel
    std::vector<float> foam;      // one per texel, 0 ... 1
};

void computeMaps(const SurfaceFields& fields, const FoamSettings& foam, SurfaceMaps& maps);

// computeMaps in its steps: the maps sized for fields.n, then row j, which
// reads rows j - 1, j and j + 1 of the fields (wrapping).
void sizeMaps(int n, SurfaceMaps& maps);
void mapsRow(const SurfaceFields& fields, const FoamSettings& foam, SurfaceMaps& maps, int j);

}  // namespace pelagon::surface
