// The fields, normals and foam of a frame in one pass over the plug-in's mesh:
// each row of the fields is taken from the mesh and the maps of the row before
// it computed at once, while the three rows it reads are still in cache. The
// same arithmetic as fieldsFromMesh and computeMaps, so the same bits.
#pragma once

#include "sdk/Mesh.h"
#include "tools/surface/SurfaceFields.h"
#include "tools/surface/SurfaceMaps.h"

namespace pelagon::surface {

// False when the mesh is not an ocean grid.
bool surfaceFromMesh(const Mesh& mesh, const FoamSettings& foam, SurfaceFields& fields, SurfaceMaps& maps);

}  // namespace pelagon::surface
