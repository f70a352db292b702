// The mesh an evaluation leaves, checked against the grid it claims: counts,
// every face index inside the vertices, and the texture vertices (q/8, p/8, 0).
#pragma once

#include <string>

#include "FuzzSupport.h"
#include "sdk/Mesh.h"

namespace pelagon::fuzz {

inline void requireGridMesh(const Mesh& mesh, int n) {
    // Only powers of two from 2 to 16384 pass. n & (n - 1) clears the lowest set bit: 64 & 63 is
    // 0, but 96 & 95 leaves 64.
    if (n < 2 || n > 16384 || (n & (n - 1)) != 0) broken("grid size", std::to_string(n));
    const long long w = n + 1;
    // A grid of n = 2 has w = 3, so it needs 12 faces and 9 vertices of each kind.
    if (mesh.getNumFaces() != 2LL * n * w || mesh.getNumVerts() != w * w || mesh.getNumTVerts() != w * w) {
        broken("mesh counts match the grid", std::to_string(n));
    }
    require(mesh.faces && mesh.verts && mesh.tVerts, "mesh arrays present");
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
        for (DWORD v : mesh.faces[f].v) require(v < static_cast<DWORD>(mesh.getNumVerts()), "face index in range");
    }
    for (long long a = 0; a <= n; ++a) {
        for (long long b = 0; b <= n; ++b) {
            // Here b selects the run of w vertices and a the place within it: with w = 3, index 1
            // must hold (0, 0.125, 0).
            const UVVert& uv = mesh.tVerts[a + b * w];
            // Exact comparison works because multiples of 0.125 up to 2048 have exact float
            // values.
            require(uv.x == static_cast<float>(b) * 0.125f && uv.y == static_cast<float>(a) * 0.125f && uv.z == 0.0f,
                    "texture vertex");
        }
    }
}

inline void requireEmptyMesh(const Mesh& mesh) {
    require(mesh.getNumFaces() == 0 && mesh.getNumVerts() == 0 && mesh.getNumTVerts() == 0 && !mesh.faces &&
                !mesh.verts && !mesh.tVerts,
            "a failed evaluation leaves an empty mesh");
}

}  // namespace pelagon::fuzz
