// The surface's fields, one texel per grid cell, taken from the plug-in's mesh.
//
// The mesh vertex (p, q) of an N-cell grid is
//   x = chop * Re dispX + p * cellSize,  y = height * Re hTilde,
//   z = chop * Re dispZ + q * cellSize,
// each sum rounded once to float. The fields of cell (i, j) are recovered from
// vertex (i, j) by subtracting the same float product i * cellSize (exact,
// because cellSize = 800 / N is a power-of-two fraction of 800):
//   - the height is the vertex's y itself, bit for bit;
//   - a horizontal displacement D comes back as x - i * cellSize, which differs
//     from the engine's chop * Re dispX by at most the rounding of the mesh's own
//     sum: half a unit in the last place of the vertex coordinate, plus one of
//     D when |D| exceeds i * cellSize (at most 6.1e-5 units on the 800-unit patch).
// Texel (i, j) is element i + j * N: i along X, j along Z, like the engine's cells.
#pragma once

#include <vector>

#include "sdk/Mesh.h"

namespace pelagon::surface {

// The patch the object covers, from the origin to (800, 800); no parameter sets it.
constexpr float kPatchSize = 800.0f;

struct SurfaceFields {
    int n = 0;               // cells a side
    float cellSize = 0.0f;   // kPatchSize / n
    // Three floats per texel: X displacement, height, Z displacement, in object
    // units (the vector displacement of the grid point).
    std::vector<float> displacement;

    float dx(int i, int j) const { return displacement[3 * std::size_t(i + j * n)]; }
    float height(int i, int j) const { return displacement[3 * std::size_t(i + j * n) + 1]; }
    float dz(int i, int j) const { return displacement[3 * std::size_t(i + j * n) + 2]; }
};

// The grid size of a plug-in mesh ((N+1)^2 vertices), or 0 when it is not one.
int gridOfMesh(const Mesh& mesh);

// Fills fields from a plug-in mesh; false when the mesh is not an ocean grid.
bool fieldsFromMesh(const Mesh& mesh, SurfaceFields& fields);

// fieldsFromMesh in its two steps: the size of the fields for the mesh's grid
// (false when it is not one), then row j (cells j * N ... j * N + N - 1).
bool sizeFields(const Mesh& mesh, SurfaceFields& fields);
void fieldsRow(const Mesh& mesh, SurfaceFields& fields, int j);

}  // namespace pelagon::surface
