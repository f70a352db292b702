// What the object does differently in the two releases: where objects live, how
// a missing parameter block is reported, and the validity of a clone.
#include <gtest/gtest.h>

#include <cstring>

#include "sdk/Assert.h"
#include "sdk/FaultInjection.h"
#include "sdk/MaxHeap.h"
#include "tests/windows/WindowsModule.h"

namespace pelagon::test {
namespace {

bool refuseEverything(std::size_t) { return true; }

// Refuses every request of the host heap while in scope.
class RefusingHostHeap {
public:
    RefusingHostHeap() { SetAllocationFailureHook(refuseEverything); }
    ~RefusingHostHeap() { SetAllocationFailureHook(nullptr); }
};

TEST(ObjectRelease, ObjectsLiveOnTheHostHeapOnlyInRelease9) {
    const long long before = MaxHeapLiveBlocks();
    {
        ScopedObject o;
        ASSERT_NE(o.get(), nullptr);
        ASSERT_NE(o->pblock, nullptr);
        // The block is on the host heap in both; the object itself only in release 9.
        const long long objectAndBlock = MaxHeapLiveBlocks() - before;
        EXPECT_EQ(objectAndBlock, kRelease6 ? 1 : 2);
    }
    EXPECT_EQ(MaxHeapLiveBlocks(), before) << "deleting returns everything";
}

TEST(ObjectRelease, AMissingBlockIsReportedWithLine166InRelease6AndNothingIsWrittenIntoIt) {
    const AssertionReport before = LastAssertion();
    SimpleObject* made = nullptr;
    {
        RefusingHostHeap refusing;
        made = Host().CreateObject(Descriptor());
    }
    const AssertionReport after = LastAssertion();
    if (!kRelease6) {
        // The object itself needs the host heap: nothing to report.
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(after.count, before.count);
        return;
    }
    ScopedObject bare(made);
    ASSERT_NE(bare.get(), nullptr) << "the runtime heap still gives the object";
    EXPECT_EQ(bare->pblock, nullptr);
    ASSERT_EQ(after.count, before.count + 1);
    EXPECT_EQ(after.line, 166);
    EXPECT_STREQ(after.file, "PelagonParameters");
    // Without a block the object evaluates the default sea.
    Mesh* mesh = Host().Evaluate(bare.get(), 0);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNumVerts(), 129 * 129);
}

TEST(ObjectRelease, AClonesValidityIsEmptyAndItsFirstEvaluationRebuilds) {
    ScopedObject source;
    ASSERT_NE(source.get(), nullptr);
    Mesh* original = Host().Evaluate(source.get(), 2400);
    ASSERT_NE(original, nullptr);
    ScopedObject clone(Host().Clone(source.get()));
    ASSERT_NE(clone.get(), nullptr);
    // Release 9 empties it; release 6 leaves what the base constructor set,
    // which is empty as well: both ends at negative infinity.
    EXPECT_EQ(clone->ivalid.Start(), TIME_NegInfinity);
    EXPECT_EQ(clone->ivalid.End(), TIME_NegInfinity);
    ASSERT_NE(clone->pblock, nullptr);
    EXPECT_NE(clone->pblock, source->pblock) << "the clone has a copy of the block";
    Mesh* copy = Host().Evaluate(clone.get(), 2400);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->getNumVerts(), original->getNumVerts());
    EXPECT_EQ(std::memcmp(copy->verts, original->verts, sizeof(Point3) * copy->getNumVerts()), 0);
    EXPECT_TRUE(clone->ivalid.InInterval(2400));
}

}  // namespace
}  // namespace pelagon::test
