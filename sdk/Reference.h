// Animatables and the reference system.
//
// A ReferenceMaker holds references to ReferenceTargets by index. A target keeps
// the list of makers that refer to it and tells them when it changes
// (NotifyDependents -> NotifyRefChanged). A target whose last reference is
// removed through ReplaceReference or DeleteReference (with deletion allowed) is
// deleted by the reference system: the host, not the maker, owns it.
//
// Cloning goes through a RemapDir, which clones every target once, so a target
// shared by several makers stays shared among the clones.
#pragma once

#include <vector>

#include "sdk/ClassId.h"
#include "sdk/Interval.h"
#include "sdk/MaxHeap.h"
#include "sdk/SdkApi.h"

class ReferenceTarget;
class ReferenceMaker;
class RemapDir;
typedef ReferenceTarget* RefTargetHandle;
typedef ReferenceMaker* RefMakerHandle;

typedef unsigned int RefResult;
constexpr RefResult REF_FAIL = 0;
constexpr RefResult REF_SUCCEED = 1;
constexpr RefResult REF_DONTCARE = 2;
constexpr RefResult REF_STOP = 3;

typedef unsigned int RefMessage;
constexpr RefMessage REFMSG_CHANGE = 0x00000005;
constexpr RefMessage REFMSG_TARGET_DELETED = 0x00000004;

typedef DWORD PartID;
constexpr PartID PART_ALL = 0xFFFFFFFFu;

class SDKAPI InterfaceServer : public MaxHeapOperators {
public:
    virtual ~InterfaceServer();
};

class SDKAPI Animatable : public InterfaceServer {
public:
    Animatable();
    ~Animatable() override;
    // Destroys the object and returns its memory the way it was allocated.
    virtual void DeleteThis();
    virtual Class_ID ClassID();
    virtual SClass_ID SuperClassID();
    virtual int NumSubs();
    virtual Animatable* SubAnim(int i);
};

class SDKAPI ReferenceMaker : public Animatable {
public:
    ReferenceMaker();
    ~ReferenceMaker() override;

    virtual int NumRefs();
    virtual RefTargetHandle GetReference(int i);

    // Installs newtarg as reference `which`, replacing (and, with delOld, deleting
    // when nothing else refers to it) the old target.
    RefResult ReplaceReference(int which, RefTargetHandle newtarg, BOOL delOld = TRUE);
    // Installs htarget as reference `which` over refInterval.
    RefResult MakeRefByID(Interval refInterval, int which, RefTargetHandle htarget);
    RefResult DeleteReference(int which);
    RefResult DeleteAllRefsFromMe();
    // Removes every reference and deletes this maker, telling its dependents.
    virtual void DeleteMe();

    // Called by a target this maker refers to when it changes.
    virtual RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget,
                                       PartID& partID, RefMessage message);

protected:
    virtual void SetReference(int i, RefTargetHandle rtarg);

private:
    friend class ReferenceTarget;
};

class SDKAPI ReferenceTarget : public ReferenceMaker {
public:
    ReferenceTarget();
    ~ReferenceTarget() override;

    // A copy of this target; references it holds are cloned through remap.
    virtual RefTargetHandle Clone(RemapDir& remap);
    // The part of cloning every target shares (records from -> to in remap).
    void BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap);

    // Tells every maker that refers to this target about a change.
    RefResult NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message);
    // Makers that refer to this target, one entry per reference.
    const std::vector<ReferenceMaker*>& Dependents() const { return dependents; }
    void DeleteMe() override;

private:
    friend class ReferenceMaker;
    std::vector<ReferenceMaker*> dependents;
};

// Clones targets once per cloning operation.
class SDKAPI RemapDir {
public:
    virtual ~RemapDir();
    virtual RefTargetHandle FindMapping(RefTargetHandle from) = 0;
    virtual void AddEntry(RefTargetHandle from, RefTargetHandle to) = 0;
    // The clone of oldTarg: made with oldTarg->Clone(*this) the first time, the
    // same clone afterwards. Null in, null out.
    virtual RefTargetHandle CloneRef(RefTargetHandle oldTarg) = 0;
    virtual void DeleteThis() = 0;
};

SDKAPI RemapDir* NewRemapDir();
