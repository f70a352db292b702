#include "tools/surface/SurfacePass.h"

namespace pelagon::surface {

bool surfaceFromMesh(const Mesh& mesh, const FoamSettings& foam, SurfaceFields& fields, SurfaceMaps& maps) {
    if (!sizeFields(mesh, fields)) return false;
    const int n = fields.n;
    sizeMaps(n, maps);
    // Row j - 1 of the maps needs rows j - 2 ... j of the fields; the first row
    // wraps to the last, so rows 0 and n - 1 of the maps come at the end.
    for (int j = 0; j < n; ++j) {
        fieldsRow(mesh, fields, j);
        if (j >= 2) mapsRow(fields, foam, maps, j - 1);
    }
    mapsRow(fields, foam, maps, n - 1);
    mapsRow(fields, foam, maps, 0);
    return true;
}

}  // namespace pelagon::surface
