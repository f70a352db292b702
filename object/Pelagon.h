// The ocean surface object as the host sees it: a procedural mesh object whose
// nine parameters live in a classic parameter block (reference 0) and whose mesh
// is synthesised for one instant at a time.
#pragma once

#include "object/ModuleServices.h"
#include "sdk/Object.h"
#include "wave/PelagonSurface.h"

#define PELAGON_CLASS_ID Class_ID(0xb847a421, 0xa474b204)

class Pelagon : public SimpleObject2 {
public:
    // Installs a new default block as reference 0. Allocates no surface memory.
    Pelagon();
    ~Pelagon() override;

    Class_ID ClassID() override;
    void DeleteThis() override;
    void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
    void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;
    // A new object with a copy of the block and no surface state: its first
    // evaluation rebuilds everything. Null when memory runs out.
    RefTargetHandle Clone(RemapDir& remap) override;
    // The one creation callback of the module, bound to this object.
    CreateMouseCallBack* GetCreateMouseCallBack() override;
    char* GetObjectName() override;
    using SimpleObject::HasUVW;
    int HasUVW() override;
    Mesh* GetRenderMesh(TimeValue t, INode* inode, View& view, BOOL& needDelete) override;
    // The update cycle: synthesises the mesh at t, valid for [t, t]. When memory
    // runs out the mesh is left empty and ivalid empty, so the next evaluation
    // tries again.
    void BuildMesh(TimeValue t) override;
    void InvalidateUI() override;
    CStr GetParameterName(int index) override;

#if PELAGON_HOST_RELEASE == 6
    // The release-6 build keeps objects on the runtime's heap.
    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept {
        return ::operator new(size, tag);
    }
    static void operator delete(void* p) noexcept { ::operator delete(p); }
    static void operator delete(void* p, const std::nothrow_t& tag) noexcept { ::operator delete(p, tag); }
#endif

    // The synthesised surface kept between evaluations.
    pelagon::PelagonSurface surface;
    // The open rollout, between BeginEditParams and EndEditParams; else null.
    IParamMap* paramMap = nullptr;
};
