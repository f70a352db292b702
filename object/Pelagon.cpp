/*
 * Joins the ocean object to the host. The parameters live in pblock, the rollout edits them
 * through paramMap, and BuildMesh passes them to surface, which fills mesh; ivalid then tells for
 * which time that mesh holds. Clone carries over the block but not the surface.
 */
#include "object/Pelagon.h"

#include <new>

#include "object/ModuleServices.h"
#include "object/PelagonCreateCallBack.h"
#include "object/PelagonRollout.h"
#include "wave/PelagonParameters.h"

using pelagon::PelagonParameters;

Pelagon::Pelagon() {
    paramMap = nullptr;
#if PELAGON_HOST_RELEASE == 9
    PelagonParameters defaults;
    ReplaceReference(0, defaults.CreateBlock(), TRUE);
#else
    MakeRefByID(FOREVER, 0, surface.view().storedSettings().CreateBlock());
#endif
}

Pelagon::~Pelagon() { surface.releaseSurface(); }

Class_ID Pelagon::ClassID() { return PELAGON_CLASS_ID; }

void Pelagon::DeleteThis() { delete this; }

void Pelagon::BeginEditParams(IObjParam* ip, ULONG, Animatable*) {
    paramMap = pelagon::CreateRollout(ip, pblock);
}

void Pelagon::EndEditParams(IObjParam*, ULONG, Animatable*) {
    // The map may be null if no rollout was made. Clearing it afterwards turns InvalidateUI into a
    // no-op until the next BeginEditParams.
    if (paramMap) DestroyCPParamMap(paramMap);
    paramMap = nullptr;
}

RefTargetHandle Pelagon::Clone(RemapDir& remap) {
    Pelagon* newob = new (std::nothrow) Pelagon();
    if (!newob) return nullptr;
#if PELAGON_HOST_RELEASE == 9
    RefTargetHandle block = remap.CloneRef(pblock);
#else
    // An object whose block could not be created has nothing to copy.
    RefTargetHandle block = pblock ? pblock->Clone(remap) : nullptr;
#endif
    // Without its copy of the block the clone would show the default sea
    // instead of this one: no clone at all.
    if (pblock && !block) {
        // DeleteMe, not delete: the clone already holds a reference to its default block, which
        // the host must drop first.
        newob->DeleteMe();
        return nullptr;
    }
    // Replaces the default block that the constructor installed.
    newob->ReplaceReference(0, block, TRUE);
#if PELAGON_HOST_RELEASE == 9
    newob->ivalid.SetEmpty();
#endif
    BaseClone(this, newob, remap);
    return newob;
}

CreateMouseCallBack* Pelagon::GetCreateMouseCallBack() {
    // All objects share this callback, so it is bound anew on each request and serves the object
    // asked last.
    pelagonCreateCallBack.boundObject = this;
    return &pelagonCreateCallBack;
}

char* Pelagon::GetObjectName() { return LoadPluginString(IDS_CLASS_NAME); }

int Pelagon::HasUVW() { return 1; }

Mesh* Pelagon::GetRenderMesh(TimeValue t, INode* inode, View& view, BOOL& needDelete) {
    return SimpleObject::GetRenderMesh(t, inode, view, needDelete);
}

void Pelagon::BuildMesh(TimeValue t) {
    if (surface.BuildMesh(t, pblock, mesh)) {
        // The mesh holds for one tick: built at 160, it is valid for [160, 160], and a request for
        // 161 builds again.
        ivalid.SetInstant(t);
    } else {
        ivalid.SetEmpty();
    }
}

void Pelagon::InvalidateUI() {
    if (paramMap) paramMap->Invalidate();
}

CStr Pelagon::GetParameterName(int index) { return CStr(pelagon::ParameterName(index)); }
