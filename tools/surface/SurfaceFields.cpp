/*
 * Recovers an n x n displacement field from a mesh of (n + 1) x (n + 1) vertices, leaving out its
 * last row and column. sizeFields must run before fieldsRow, which takes n and cellSize from the
 * fields and writes into the array already sized.
 */
#include "tools/surface/SurfaceFields.h"

namespace pelagon::surface {

int gridOfMesh(const Mesh& mesh) {
    if (mesh.numVerts < 9 || !mesh.verts) return 0;
    int side = 2;
    while (side * side < mesh.numVerts) ++side;
    int n = side - 1;
    // Only a square count with a power-of-two n passes: 9 vertices give side 3 and n = 2, while 16
    // give n = 3 and are refused.
    if (side * side != mesh.numVerts || (n & (n - 1)) != 0) return 0;
    return n;
}

bool sizeFields(const Mesh& mesh, SurfaceFields& fields) {
    const int n = gridOfMesh(mesh);
    if (n == 0) return false;
    fields.n = n;
    // As the object computes it: (1 / N) * patch, exact for a power-of-two N.
    fields.cellSize = (1.0f / static_cast<float>(n)) * kPatchSize;
    fields.displacement.resize(3 * std::size_t(n) * std::size_t(n));
    return true;
}

void fieldsRow(const Mesh& mesh, SurfaceFields& fields, int j) {
    const int n = fields.n, w = n + 1;
    const float baseZ = static_cast<float>(j) * fields.cellSize;
    for (int i = 0; i < n; ++i) {
        const float baseX = static_cast<float>(i) * fields.cellSize;
        const Point3& v = mesh.verts[i + j * w];
        float* d = &fields.displacement[3 * std::size_t(i + j * n)];
        d[0] = v.x - baseX;
        d[1] = v.y;
        d[2] = v.z - baseZ;
    }
}

bool fieldsFromMesh(const Mesh& mesh, SurfaceFields& fields) {
    if (!sizeFields(mesh, fields)) return false;
    for (int j = 0; j < fields.n; ++j) fieldsRow(mesh, fields, j);
    return true;
}

}  // namespace pelagon::surface
