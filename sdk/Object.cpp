/*
 * Supplies the default behaviour of the object classes and the on-demand rebuild of a
 * SimpleObject's mesh. Requests for the object, its validity or its render mesh all pass through
 * UpdateMesh, which compares the time with ivalid. A derived BuildMesh must leave ivalid
 * containing the requested time, or the next request for that time builds again.
 */
#include "sdk/Object.h"

View::~View() = default;

BaseObject::BaseObject() = default;
BaseObject::~BaseObject() = default;
void BaseObject::BeginEditParams(IObjParam*, ULONG, Animatable*) {}
void BaseObject::EndEditParams(IObjParam*, ULONG, Animatable*) {}
char* BaseObject::GetObjectName() { return nullptr; }

Object::Object() = default;
Object::~Object() = default;
Interval Object::ObjectValidity(TimeValue) { return FOREVER; }
int Object::HasUVW() { return 0; }
int Object::HasUVW(int mapChannel) { return mapChannel == 1 ? HasUVW() : 0; }
void Object::InvalidateUI() {}

GeomObject::GeomObject() = default;
GeomObject::~GeomObject() = default;
Mesh* GeomObject::GetRenderMesh(TimeValue, INode*, View&, BOOL& needDelete) {
    needDelete = FALSE;
    return nullptr;
}

SimpleObject::SimpleObject() = default;
SimpleObject::~SimpleObject() = default;

void SimpleObject::UpdateMesh(TimeValue t) {
    // A new object's ivalid is empty, so its first request builds. If that build sets [0, 100],
    // time 50 reuses the mesh and time 101 rebuilds it.
    if (!ivalid.InInterval(t)) BuildMesh(t);
}

ObjectState SimpleObject::Eval(TimeValue t) {
    UpdateMesh(t);
    return ObjectState(this);
}

Interval SimpleObject::ObjectValidity(TimeValue t) {
    UpdateMesh(t);
    // Read after UpdateMesh, since before it the range may be empty or belong to another time.
    return ivalid;
}

Mesh* SimpleObject::GetRenderMesh(TimeValue t, INode*, View&, BOOL& needDelete) {
    UpdateMesh(t);
    // The mesh is a member of this object, so the caller must not delete it, and a later rebuild
    // changes it in place.
    needDelete = FALSE;
    return &mesh;
}

// The call without an argument is virtual, so a class that overrides only that form also answers
// for channel 1.
int SimpleObject::HasUVW(int mapChannel) { return mapChannel == 1 ? HasUVW() : 0; }

RefTargetHandle SimpleObject::GetReference(int i) { return i == 0 ? pblock : nullptr; }

void SimpleObject::SetReference(int i, RefTargetHandle rtarg) {
    // The cast is unchecked: reference 0 must be an IParamBlock or null. Other indices are
    // ignored.
    if (i == 0) pblock = static_cast<IParamBlock*>(rtarg);
}

Animatable* SimpleObject::SubAnim(int i) { return i == 0 ? pblock : nullptr; }

RefResult SimpleObject::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage message) {
    // Only the range is emptied here; the old mesh stays in place, so several changes in a row
    // cost one rebuild.
    if (message == REFMSG_CHANGE) ivalid.SetEmpty();
    return REF_SUCCEED;
}

CStr SimpleObject::GetParameterName(int) { return CStr("Parameter"); }
ParamDimension* SimpleObject::GetParameterDim(int) { return defaultDim; }

SimpleObject2::SimpleObject2() = default;
SimpleObject2::~SimpleObject2() = default;

void SimpleObject2::SetReference(int i, RefTargetHandle rtarg) {
    SimpleObject::SetReference(i, rtarg);
    if (i == 0) pblock2 = rtarg;
}
