/*
 * Manages the mesh's three arrays as malloc blocks, each with its own count. The setters and the
 * copy operations share one resize routine, which keeps pointer and count in step even when it
 * fails. Copies are deep, so two meshes never share a block and each frees its own.
 */
#include "sdk/Mesh.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "sdk/FaultInjection.h"

namespace {

// Resizes one array. On failure the array is released and the count set to 0.
template <typename T>
BOOL resize(T*& array, int& count, int ct, BOOL keep) {
    // The limit is tested by division because ct * sizeof(T) could wrap round to a small size; a
    // negative ct is refused before the cast.
    if (ct < 0 || static_cast<std::size_t>(ct) > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
        std::free(array);
        array = nullptr;
        count = 0;
        return FALSE;
    }
    if (ct == 0) {
        std::free(array);
        array = nullptr;
        count = 0;
        return TRUE;
    }
    std::size_t bytes = static_cast<std::size_t>(ct) * sizeof(T);
    T* fresh = AllocationShouldFail(bytes) ? nullptr : static_cast<T*>(std::malloc(bytes));
    if (!fresh) {
        std::free(array);
        array = nullptr;
        count = 0;
        return FALSE;
    }
    // New elements start zeroed (a face's smoothing group and flags, a vertex's
    // coordinates), so a mesh never holds stale heap contents.
    std::size_t kept = keep && array ? static_cast<std::size_t>(count < ct ? count : ct) : 0;
    // With keep, going from 4 elements to 10 copies 4 and zeroes 6; going from 10 to 4 copies 4
    // and zeroes none.
    if (kept > 0) std::memcpy(fresh, array, kept * sizeof(T));
    std::memset(static_cast<void*>(fresh + kept), 0, (static_cast<std::size_t>(ct) - kept) * sizeof(T));
    // The old block goes only after its elements are copied. Even a resize to the same count moves
    // the array, so earlier element pointers become invalid.
    std::free(array);
    array = fresh;
    count = ct;
    return TRUE;
}

template <typename T>
void copyArray(T*& dst, int& dstCount, const T* src, int srcCount) {
    // After a failed resize dst is null with a count of 0, so nothing may be copied into it.
    if (resize(dst, dstCount, srcCount, FALSE) && srcCount > 0) {
        std::memcpy(dst, src, static_cast<std::size_t>(srcCount) * sizeof(T));
    }
}

}  // namespace

// The member initialisers run first, giving the assignment null pointers that resize can free
// harmlessly.
Mesh::Mesh(const Mesh& other) { *this = other; }

Mesh& Mesh::operator=(const Mesh& other) {
    // Without this test resize would free the very block that copyArray is about to read.
    if (this == &other) return *this;
    copyArray(verts, numVerts, other.verts, other.numVerts);
    copyArray(faces, numFaces, other.faces, other.numFaces);
    copyArray(tVerts, numTVerts, other.tVerts, other.numTVerts);
    return *this;
}

Mesh::~Mesh() { FreeAll(); }

BOOL Mesh::setNumVerts(int ct, BOOL keep, BOOL) { return resize(verts, numVerts, ct, keep); }
BOOL Mesh::setNumFaces(int ct, BOOL keep, BOOL) { return resize(faces, numFaces, ct, keep); }
BOOL Mesh::setNumTVerts(int ct, BOOL keep) { return resize(tVerts, numTVerts, ct, keep); }

void Mesh::FreeAll() {
    std::free(verts);
    std::free(faces);
    std::free(tVerts);
    verts = nullptr;
    faces = nullptr;
    tVerts = nullptr;
    numVerts = numFaces = numTVerts = 0;
}
