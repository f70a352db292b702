// The object through the host: identity, block, creation, evaluation, cloning,
// deletion.
#include <cmath>
#include <string>

#include "HostFixture.h"
#include "sdk/FaultInjection.h"

using pelagon::test::Host;
using pelagon::test::intParam;
using pelagon::test::SameMesh;
using pelagon::test::ScopedObject;

namespace {

float floatParam(SimpleObject* o, int index, TimeValue t = 0) {
    float v = 0.0f;
    Interval valid = FOREVER;
    o->pblock->GetValue(index, t, v, valid);
    return v;
}


}  // namespace

TEST(Object, IdentityNamesAndTextureChannels) {
    ScopedObject o;
    ASSERT_NE(o.get(), nullptr);
    EXPECT_EQ(o->ClassID(), Class_ID(0xB847A421, 0xA474B204));
    EXPECT_EQ(o->SuperClassID(), 0x10u);
    const char* name = o->GetObjectName();
    EXPECT_STREQ(name, "Pelagon");
    pelagon::test::Descriptor()->Category();
    EXPECT_STREQ(name, "Vantrel") << "the name lives in the shared string buffer";
    EXPECT_EQ(o->HasUVW(), 1);
    EXPECT_EQ(o->HasUVW(1), 1);
    EXPECT_EQ(o->HasUVW(2), 0);
    EXPECT_EQ(o->GetParameterDim(3), defaultDim);
    const char* names[] = {"waveHeight", "chopSize", "smallWaveLength", "windSpeed", "seed",
                           "timeScale",  "loopTime", "gridSubs",        "philipsA",  "numParameters"};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(o->GetParameterName(i), names[i]);
}

TEST(Object, NewBlockHoldsTheDefaults) {
    ScopedObject o;
    ASSERT_NE(o->pblock, nullptr);
    EXPECT_EQ(o->NumRefs(), 1);
    EXPECT_EQ(o->GetReference(0), o->pblock);
    EXPECT_EQ(o->pblock->NumParams(), 9);
    EXPECT_EQ(o->pblock->GetVersion(), 1u);
    const float floats[] = {200.0f, 500.0f, 0.01f, 1000.0f, 0, 1.0f, 0.0f, 0, 0.0008f};
    for (int i : {0, 1, 2, 3, 5, 6, 8}) EXPECT_EQ(floatParam(o.get(), i), floats[i]) << i;
    EXPECT_EQ(intParam(o.get(), 4), 220282);
    EXPECT_EQ(intParam(o.get(), 7), 7);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(o->pblock->IsAnimatable(i), i < 4 ? TRUE : FALSE) << i;
}

TEST(Object, CreationCallbackPlacesOnTheFirstPointOnly) {
    struct Case { int msg; int point; int answer; bool places; };
    const Case cases[] = {
        {MOUSE_ABORT, 0, CREATE_ABORT, false}, {MOUSE_ABORT, 2, CREATE_ABORT, false},
        {MOUSE_POINT, 0, CREATE_STOP, true},   {MOUSE_MOVE, 0, CREATE_STOP, true},
        {MOUSE_POINT, 1, CREATE_STOP, false},  {MOUSE_MOVE, 3, CREATE_STOP, false},
        {MOUSE_DBLCLICK, 0, CREATE_STOP, false}, {MOUSE_FREEMOVE, 0, CREATE_STOP, false},
        {42, 0, CREATE_STOP, false},
    };
    for (const Case& c : cases) {
        ScopedObject o;
        auto& viewport = Host().viewport;
        int snapsBefore = viewport.snapCalls;
        CreateMouseCallBack* cb = o->GetCreateMouseCallBack();
        ASSERT_NE(cb, nullptr);
        Matrix3 mat(1);
        mat.SetTrans(Point3(-1, -1, -1));
        EXPECT_EQ(cb->proc(&viewport, c.msg, c.point, 0, IPoint2(123, 47), mat), c.answer) << c.msg << "/" << c.point;
        EXPECT_EQ(viewport.snapCalls - snapsBefore, c.places ? 1 : 0) << c.msg << "/" << c.point;
        EXPECT_EQ(o->suspendSnap, c.places ? TRUE : FALSE) << c.msg << "/" << c.point;
        if (c.places) {
            EXPECT_EQ(mat.GetTrans(), Point3(120, 50, 0)) << "placed at the snapped point";
            EXPECT_EQ(viewport.lastIn.x, 123);
            EXPECT_EQ(viewport.lastPlane, nullptr);
            EXPECT_EQ(viewport.lastFlags, 1u);
        } else {
            EXPECT_EQ(mat.GetTrans(), Point3(-1, -1, -1));
        }
    }
}

TEST(Object, OneCallbackIsReboundToEachObject) {
    ScopedObject a, b;
    CreateMouseCallBack* ca = a->GetCreateMouseCallBack();
    CreateMouseCallBack* cb = b->GetCreateMouseCallBack();
    EXPECT_EQ(ca, cb);
    Matrix3 mat(1);
    EXPECT_EQ(Host().RunCreation(b.get(), IPoint2(0, 0), mat), CREATE_STOP);
    EXPECT_EQ(b->suspendSnap, TRUE);
    EXPECT_EQ(a->suspendSnap, FALSE);
}

TEST(Object, EvaluationIsValidForOneInstantAndCached) {
    ScopedObject o;
    Mesh* mesh = Host().Evaluate(o.get(), 4800);
    ASSERT_EQ(mesh, &o->mesh);
    EXPECT_EQ(mesh->getNumVerts(), 16641);
    EXPECT_EQ(mesh->getNumTVerts(), 16641);
    EXPECT_EQ(mesh->getNumFaces(), 33024);
    EXPECT_EQ(o->ivalid, Interval(4800, 4800));
    long long builds = mesh->geomCacheInvalidations;
    Host().Evaluate(o.get(), 4800);
    EXPECT_EQ(mesh->geomCacheInvalidations, builds) << "a valid mesh is not rebuilt";
    EXPECT_EQ(o->ObjectValidity(4800), Interval(4800, 4800));
    Host().Evaluate(o.get(), 4801);
    EXPECT_EQ(mesh->geomCacheInvalidations, builds + 1);
    // A change to the block empties the cached validity.
    o->pblock->SetValue(0, 0, 100.0f);
    EXPECT_TRUE(o->ivalid.Empty());
    Host().Evaluate(o.get(), 4801);
    EXPECT_EQ(mesh->geomCacheInvalidations, builds + 2);
}

TEST(Object, CloneHasNoSurfaceUntilItsOwnEvaluationThenTheSameMesh) {
    ScopedObject source;
    source->pblock->SetValue(4, 0, 77);
    Host().Evaluate(source.get(), 2400);
    ScopedObject clone(Host().Clone(source.get()));
    ASSERT_NE(clone.get(), nullptr);
    EXPECT_NE(clone->pblock, source->pblock);
    EXPECT_EQ(intParam(clone.get(), 4), 77);
    EXPECT_TRUE(clone->ivalid.Empty());
    EXPECT_EQ(clone->mesh.getNumVerts(), 0);
    EXPECT_EQ(clone->mesh.verts, nullptr);
    Host().Evaluate(clone.get(), 2400);
    EXPECT_TRUE(SameMesh(clone->mesh, source->mesh));
    // The copy of the block is independent.
    clone->pblock->SetValue(4, 0, 78);
    EXPECT_EQ(intParam(source.get(), 4), 77);
}

TEST(Object, DeletingObjectsFreesTheirHeapBlocks) {
    long long before = MaxHeapLiveBlocks();
    {
        ScopedObject o;
        Host().Evaluate(o.get(), 0);
        ScopedObject c(Host().Clone(o.get()));
        Host().OpenRollout(o.get());
        Host().CloseRollout(o.get());
    }
    EXPECT_EQ(MaxHeapLiveBlocks(), before);
    EXPECT_EQ(LiveParamMaps(), 0);
}

#if defined(PELAGON_FAULT_INJECTION)
namespace {
bool refuseEverything(std::size_t) { return true; }

// Counts the allocations the hook is asked about and refuses the one numbered
// failAt (1-based; 0 refuses none).
struct AllocationScript {
    static inline int seen = 0;
    static inline int failAt = 0;
    static bool hook(std::size_t) { return ++seen == failAt; }
    static void failOnly(int k) {
        seen = 0;
        failAt = k;
    }
};

class ScriptedAllocations : public ::testing::Test {
protected:
    void SetUp() override { previous = SetAllocationFailureHook(&AllocationScript::hook); }
    void TearDown() override { SetAllocationFailureHook(previous); }
    AllocationFailureHook previous = nullptr;
};

// The values of an ocean that is not the default one.
void makeDistinct(SimpleObject* o) {
    o->pblock->SetValue(4, 0, 77);
    o->pblock->SetValue(7, 0, 3);
    o->pblock->SetKey(0, 0, 50.0f);
    o->pblock->SetKey(0, 4800, 90.0f);
}
}  // namespace

TEST(Object, CreateAndCloneAnswerNullWhenMemoryRunsOut) {
    SetAllocationFailureHook(refuseEverything);
    void* made = pelagon::test::Descriptor()->Create(FALSE);
    SetAllocationFailureHook(nullptr);
    EXPECT_EQ(made, nullptr);

    ScopedObject o;
    SetAllocationFailureHook(refuseEverything);
    SimpleObject* copy = Host().Clone(o.get());
    SetAllocationFailureHook(nullptr);
    EXPECT_EQ(copy, nullptr);
}

// Create with its k-th allocation refused, for every k: null when the object
// itself is refused, an object without a block (the default sea) when only its
// block is; nothing leaks either way.
TEST_F(ScriptedAllocations, CreateWithEachAllocationRefused) {
    const long long live = MaxHeapLiveBlocks();
    int refusals = 0;
    for (int k = 1;; ++k) {
        AllocationScript::failOnly(k);
        void* made = pelagon::test::Descriptor()->Create(FALSE);
        const int seen = AllocationScript::seen;
        AllocationScript::failOnly(0);
        if (seen < k) {  // every allocation has had its turn
            ASSERT_NE(made, nullptr);
            ScopedObject done(static_cast<SimpleObject*>(static_cast<ReferenceTarget*>(made)));
            EXPECT_NE(done->pblock, nullptr);
            break;
        }
        ++refusals;
        if (k == 1) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr) << k;
        ScopedObject object(static_cast<SimpleObject*>(static_cast<ReferenceTarget*>(made)));
        EXPECT_EQ(object->pblock, nullptr) << k;
        EXPECT_EQ(Host().Evaluate(object.get(), 0)->getNumVerts(), 16641) << k;
    }
    EXPECT_EQ(refusals, 2);  // the object, its block
    EXPECT_EQ(MaxHeapLiveBlocks(), live);
}

// Clone with its k-th allocation refused, for every k: either no clone, or a
// clone with its own copy of the block that evaluates to the source's mesh. A
// clone that lost the copy would show the default sea instead.
TEST_F(ScriptedAllocations, CloneWithEachAllocationRefused) {
    ScopedObject source;
    makeDistinct(source.get());
    const Mesh sourceMesh = *Host().Evaluate(source.get(), 2400);
    const long long live = MaxHeapLiveBlocks();
    int refusals = 0;
    for (int k = 1;; ++k) {
        AllocationScript::failOnly(k);
        SimpleObject* copy = Host().Clone(source.get());
        const int seen = AllocationScript::seen;
        AllocationScript::failOnly(0);
        ScopedObject clone(copy);
        if (seen >= k) ++refusals;
        if (seen >= k && k != 2) {
            EXPECT_EQ(copy, nullptr) << k;
            continue;
        }
        // The clone's own default block may be refused: it takes the copy anyway.
        ASSERT_NE(copy, nullptr) << k;
        ASSERT_NE(clone->pblock, nullptr) << k;
        EXPECT_NE(clone->pblock, source->pblock) << k;
        EXPECT_EQ(intParam(clone.get(), 4), 77) << k;
        EXPECT_EQ(clone->pblock->NumKeys(0), 2) << k;
        EXPECT_TRUE(SameMesh(*Host().Evaluate(clone.get(), 2400), sourceMesh)) << k;
        if (seen < k) break;
    }
    EXPECT_EQ(refusals, 3);  // the object, its default block, the copy of the source's block
    EXPECT_EQ(MaxHeapLiveBlocks(), live);
}

// Evaluations through the host with the k-th allocation or mesh resize refused,
// for every k along a full rebuild: the first evaluation of a new object, a grid
// change of a built one, and a mesh the host freed. Each leaves an empty mesh and
// an empty validity (the previous mesh belongs to the old grid and is dropped),
// and the next evaluation at the same time gives the mesh a fresh object gives.
TEST_F(ScriptedAllocations, EvaluationWithEachAllocationRefused) {
    struct Scenario {
        const char* name;
        void (*prepare)(SimpleObject* o);
    };
    const Scenario scenarios[] = {
        {"first evaluation", [](SimpleObject*) {}},
        {"grid change",
         [](SimpleObject* o) {
             Host().Evaluate(o, 0);
             o->pblock->SetValue(7, 0, 2);
         }},
        {"freed mesh",
         [](SimpleObject* o) {
             Host().Evaluate(o, 0);
             o->mesh.FreeAll();
             o->ivalid.SetEmpty();
         }},
    };
    for (const Scenario& scenario : scenarios) {
        int refusals = 0;
        for (int k = 1;; ++k) {
            SCOPED_TRACE(std::string(scenario.name) + ", allocation " + std::to_string(k));
            ScopedObject o;
            makeDistinct(o.get());
            scenario.prepare(o.get());
            AllocationScript::failOnly(k);
            Mesh* mesh = Host().Evaluate(o.get(), 4800);
            const int seen = AllocationScript::seen;
            AllocationScript::failOnly(0);
            ScopedObject fresh(Host().Clone(o.get()));
            const Mesh& expected = *Host().Evaluate(fresh.get(), 4800);
            ASSERT_GT(expected.getNumVerts(), 0);
            if (seen < k) {
                EXPECT_TRUE(SameMesh(*mesh, expected));
                break;
            }
            ++refusals;
            EXPECT_EQ(mesh->getNumVerts() + mesh->getNumTVerts() + mesh->getNumFaces(), 0);
            EXPECT_TRUE(!mesh->verts && !mesh->tVerts && !mesh->faces);
            EXPECT_TRUE(o->ivalid.Empty());
            mesh = Host().Evaluate(o.get(), 4800);
            EXPECT_TRUE(SameMesh(*mesh, expected));
            EXPECT_EQ(o->ivalid, Interval(4800, 4800));
        }
        // Three mesh arrays and six surface arrays; a freed mesh only needs its
        // own three again.
        EXPECT_EQ(refusals, std::string(scenario.name) == "freed mesh" ? 3 : 9) << scenario.name;
    }
}

TEST(Object, AnObjectWithoutABlockEvaluatesTheDefaultSea) {
    ScopedObject bare(pelagon::test::ObjectWithoutBlock());
    ASSERT_NE(bare.get(), nullptr);
    EXPECT_EQ(bare->pblock, nullptr);
    Mesh* mesh = Host().Evaluate(bare.get(), 100);
    ASSERT_EQ(mesh->getNumVerts(), 16641);
    ScopedObject normal;
    EXPECT_TRUE(SameMesh(*mesh, *Host().Evaluate(normal.get(), 100)));
    ScopedObject clone(Host().Clone(bare.get()));
    ASSERT_NE(clone.get(), nullptr);
    EXPECT_EQ(clone->pblock, nullptr);
}

TEST(Object, FailedEvaluationLeavesAnEmptyMeshAndTriesAgain) {
    ScopedObject o;
    SetAllocationFailureHook(refuseEverything);
    Mesh* mesh = Host().Evaluate(o.get(), 0);
    SetAllocationFailureHook(nullptr);
    EXPECT_EQ(mesh->getNumVerts(), 0);
    EXPECT_EQ(mesh->getNumFaces(), 0);
    EXPECT_TRUE(o->ivalid.Empty()) << "the next evaluation must try again, even at the same time";
    mesh = Host().Evaluate(o.get(), 0);
    EXPECT_EQ(mesh->getNumVerts(), 16641);
}
#endif
