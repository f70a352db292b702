// The object hierarchy of the host, down to SimpleObject2, the base of procedural
// mesh objects.
//
// A SimpleObject keeps its mesh, the interval over which that mesh is valid
// (ivalid) and its classic parameter block as reference 0. Evaluation at t
// (Eval, ObjectValidity, GetRenderMesh) calls BuildMesh(t) only when ivalid does
// not contain t. A change of the block empties ivalid, so the next evaluation
// rebuilds.
#pragma once

#include "sdk/CStr.h"
#include "sdk/CreateCallback.h"
#include "sdk/Interface.h"
#include "sdk/Interval.h"
#include "sdk/Mesh.h"
#include "sdk/ParamBlock.h"
#include "sdk/ParamMap.h"
#include "sdk/Reference.h"
#include "sdk/SdkApi.h"

class Object;
class INode;

// The result of evaluating an object.
struct ObjectState {
    Object* obj = nullptr;
    ObjectState() = default;
    explicit ObjectState(Object* o) : obj(o) {}
};

// What a render asks of a mesh; the stand-in host passes a default view.
class SDKAPI View {
public:
    virtual ~View();
    float screenW = 640.0f;
    float screenH = 480.0f;
};

class SDKAPI BaseObject : public ReferenceTarget {
public:
    BaseObject();
    ~BaseObject() override;
    virtual CreateMouseCallBack* GetCreateMouseCallBack() = 0;
    virtual void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev);
    virtual void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next);
    virtual char* GetObjectName();
};

class SDKAPI Object : public BaseObject {
public:
    Object();
    ~Object() override;
    virtual ObjectState Eval(TimeValue t) = 0;
    // The interval around t over which the evaluated object stays the same.
    virtual Interval ObjectValidity(TimeValue t);
    // Whether the object has texture coordinates (on map channel 1).
    virtual int HasUVW();
    // The same for a given map channel.
    virtual int HasUVW(int mapChannel);
    // Refreshes the object's open rollout from its parameters.
    virtual void InvalidateUI();
};

class SDKAPI GeomObject : public Object {
public:
    GeomObject();
    ~GeomObject() override;
    SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
    // The mesh to render at t. needDelete tells the caller to delete it.
    virtual Mesh* GetRenderMesh(TimeValue t, INode* inode, View& view, BOOL& needDelete);
};

class SDKAPI SimpleObject : public GeomObject {
public:
    IParamBlock* pblock = nullptr;
    Interval ivalid;
    Mesh mesh;
    BOOL suspendSnap = FALSE;

    SimpleObject();
    ~SimpleObject() override;

    // Fills mesh for time t and sets ivalid.
    virtual void BuildMesh(TimeValue t) = 0;
    // Rebuilds the mesh when ivalid does not contain t.
    void UpdateMesh(TimeValue t);

    ObjectState Eval(TimeValue t) override;
    Interval ObjectValidity(TimeValue t) override;
    Mesh* GetRenderMesh(TimeValue t, INode* inode, View& view, BOOL& needDelete) override;
    using Object::HasUVW;
    int HasUVW(int mapChannel) override;

    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override;
    int NumSubs() override { return 1; }
    Animatable* SubAnim(int i) override;
    RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;

    // The name and dimension of block parameter pbIndex, for the host's track view.
    virtual CStr GetParameterName(int pbIndex);
    virtual ParamDimension* GetParameterDim(int pbIndex);

protected:
    void SetReference(int i, RefTargetHandle rtarg) override;
};

class SDKAPI SimpleObject2 : public SimpleObject {
public:
    // The layer's own block pointer; the reference setter keeps it equal to pblock.
    ReferenceTarget* pblock2 = nullptr;

    SimpleObject2();
    ~SimpleObject2() override;

protected:
    void SetReference(int i, RefTargetHandle rtarg) override;
};
