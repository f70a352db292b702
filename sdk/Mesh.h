// The host's triangle mesh: faces, vertices and texture vertices in flat arrays.
//
// Arrays are plain heap blocks sized by setNumFaces/setNumVerts/setNumTVerts. A
// resize that cannot get its memory (or is asked for a negative count) returns
// FALSE and leaves that array empty with a count of 0; it never throws.
#pragma once

#include "sdk/Point.h"
#include "sdk/SdkApi.h"

class Face {
public:
    DWORD v[3] = {0, 0, 0};
    DWORD smGroup = 0;
    DWORD flags = 0;

    void setVerts(DWORD a, DWORD b, DWORD c) { v[0] = a; v[1] = b; v[2] = c; }
    void setSmGroup(DWORD group) { smGroup = group; }
    DWORD getVert(int i) const { return v[i]; }
};

class SDKAPI Mesh {
public:
    int numVerts = 0;
    int numFaces = 0;
    int numTVerts = 0;
    Point3* verts = nullptr;
    Face* faces = nullptr;
    UVVert* tVerts = nullptr;

    Mesh() = default;
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh& other);
    ~Mesh();

    // Resize an array to ct elements. With keep, the first min(old, ct) elements
    // survive; every other element starts zeroed. synchSel is accepted for the
    // host's signature; this mesh keeps no selection.
    BOOL setNumVerts(int ct, BOOL keep = FALSE, BOOL synchSel = TRUE);
    BOOL setNumFaces(int ct, BOOL keep = FALSE, BOOL synchSel = TRUE);
    BOOL setNumTVerts(int ct, BOOL keep = FALSE);

    int getNumVerts() const { return numVerts; }
    int getNumFaces() const { return numFaces; }
    int getNumTVerts() const { return numTVerts; }

    Point3& getVert(int i) { return verts[i]; }
    const Point3& getVert(int i) const { return verts[i]; }
    void setVert(int i, const Point3& p) { verts[i] = p; }
    UVVert& getTVert(int i) { return tVerts[i]; }

    // Marks derived geometry (normals, bounds) stale. Counts the calls.
    void InvalidateGeomCache() { ++geomCacheInvalidations; }
    // Releases every array, as the host may do between evaluations.
    void FreeAll();

    // How often InvalidateGeomCache was called since construction.
    long long geomCacheInvalidations = 0;
};
