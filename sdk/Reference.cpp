/*
 * Keeps the two ends of a reference in agreement: the maker's slot and the target's list of
 * dependents. ReplaceReference updates both and may delete a target that nothing refers to any
 * more. NotifyDependents carries messages from a target to its makers, and DeleteMe detaches an
 * object before its memory is freed. RemapDirImpl maps originals to their clones so that sharing
 * survives copying.
 */
#include "sdk/Reference.h"

#include <algorithm>
#include <map>

InterfaceServer::~InterfaceServer() = default;

Animatable::Animatable() = default;
Animatable::~Animatable() = default;
void Animatable::DeleteThis() { delete this; }
Class_ID Animatable::ClassID() { return Class_ID(0, 0); }
SClass_ID Animatable::SuperClassID() { return 0; }
int Animatable::NumSubs() { return 0; }
Animatable* Animatable::SubAnim(int) { return nullptr; }

ReferenceMaker::ReferenceMaker() = default;
ReferenceMaker::~ReferenceMaker() = default;

// These defaults describe a maker without references. A class that holds some overrides all three
// together, since ReplaceReference relies on each of them.
int ReferenceMaker::NumRefs() { return 0; }
RefTargetHandle ReferenceMaker::GetReference(int) { return nullptr; }
void ReferenceMaker::SetReference(int, RefTargetHandle) {}

namespace {
void removeOneDependent(ReferenceTarget* target, ReferenceMaker* maker,
                        std::vector<ReferenceMaker*>& dependents) {
    (void)target;
    // Removes a single entry, as a maker that refers to the target through two indices is listed
    // twice.
    auto it = std::find(dependents.begin(), dependents.end(), maker);
    if (it != dependents.end()) dependents.erase(it);
}
}  // namespace

RefResult ReferenceMaker::ReplaceReference(int which, RefTargetHandle newtarg, BOOL delOld) {
    if (which < 0 || which >= NumRefs()) return REF_FAIL;
    RefTargetHandle old = GetReference(which);
    if (old == newtarg) return REF_SUCCEED;
    // The new target is entered before the old one is released: if the old target also refers to
    // it, deleting the old one could otherwise leave it without dependents and delete it too.
    if (newtarg) newtarg->dependents.push_back(this);
    SetReference(which, newtarg);
    if (old) {
        removeOneDependent(old, this, old->dependents);
        if (delOld && old->dependents.empty()) old->DeleteMe();
    }
    return REF_SUCCEED;
}

RefResult ReferenceMaker::MakeRefByID(Interval, int which, RefTargetHandle htarget) {
    return ReplaceReference(which, htarget, TRUE);
}

RefResult ReferenceMaker::DeleteReference(int which) { return ReplaceReference(which, nullptr, TRUE); }

RefResult ReferenceMaker::DeleteAllRefsFromMe() {
    for (int i = 0; i < NumRefs(); ++i) DeleteReference(i);
    return REF_SUCCEED;
}

void ReferenceMaker::DeleteMe() {
    // The destructors don't release references, so this has to happen before the object is freed.
    DeleteAllRefsFromMe();
    DeleteThis();
}

RefResult ReferenceMaker::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage) {
    return REF_SUCCEED;
}

ReferenceTarget::ReferenceTarget() = default;
ReferenceTarget::~ReferenceTarget() = default;

RefTargetHandle ReferenceTarget::Clone(RemapDir&) { return nullptr; }

void ReferenceTarget::BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap) {
    if (from && to && remap.FindMapping(from) == nullptr) remap.AddEntry(from, to);
}

RefResult ReferenceTarget::NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message) {
    // A dependent may drop its reference while being told, so walk a copy.
    std::vector<ReferenceMaker*> makers = dependents;
    for (ReferenceMaker* maker : makers) {
        // Each maker gets a fresh copy, because NotifyRefChanged takes the part by reference and
        // may alter it.
        PartID part = partID;
        maker->NotifyRefChanged(changeInt, this, part, message);
    }
    return REF_SUCCEED;
}

void ReferenceTarget::DeleteMe() {
    NotifyDependents(FOREVER, PART_ALL, REFMSG_TARGET_DELETED);
    // Whatever still refers to this target loses the reference (without a
    // second deletion).
    std::vector<ReferenceMaker*> makers = dependents;
    for (ReferenceMaker* maker : makers) {
        for (int i = 0; i < maker->NumRefs(); ++i) {
            if (maker->GetReference(i) == this) {
                // Calls SetReference directly, since ReplaceReference could start a second
                // deletion. A maker listed twice has no matching slot left on its second turn.
                maker->SetReference(i, nullptr);
                removeOneDependent(this, maker, dependents);
            }
        }
    }
    ReferenceMaker::DeleteMe();
}

RemapDir::~RemapDir() = default;

namespace {
class RemapDirImpl : public RemapDir {
public:
    RefTargetHandle FindMapping(RefTargetHandle from) override {
        auto it = clones.find(from);
        return it == clones.end() ? nullptr : it->second;
    }
    void AddEntry(RefTargetHandle from, RefTargetHandle to) override { clones[from] = to; }
    RefTargetHandle CloneRef(RefTargetHandle oldTarg) override {
        if (!oldTarg) return nullptr;
        if (RefTargetHandle done = FindMapping(oldTarg)) return done;
        RefTargetHandle copy = oldTarg->Clone(*this);
        // Clone may already have entered its copy through BaseClone, and this repeats it. A null
        // copy isn't recorded, so a later call tries again.
        if (copy) AddEntry(oldTarg, copy);
        return copy;
    }
    void DeleteThis() override { delete this; }

private:
    std::map<RefTargetHandle, RefTargetHandle> clones;
};
}  // namespace

// The caller ends its use with DeleteThis, which frees the directory but not the clones.
RemapDir* NewRemapDir() { return new RemapDirImpl(); }
