/*
 * Checks that the count and the pointer of each mesh array agree after growing, emptying, copying
 * and failed resizing.
 */
#include <gtest/gtest.h>

#include "sdk/FaultInjection.h"
#include "sdk/Mesh.h"

TEST(Mesh, ResizeKeepsOrDropsContents) {
    Mesh m;
    ASSERT_TRUE(m.setNumVerts(3));
    m.verts[0] = Point3(1, 2, 3);
    // TRUE asks for the existing elements to be kept while the array grows.
    ASSERT_TRUE(m.setNumVerts(5, TRUE));
    EXPECT_EQ(m.getNumVerts(), 5);
    EXPECT_EQ(m.verts[0], Point3(1, 2, 3));
    ASSERT_TRUE(m.setNumVerts(0));
    EXPECT_EQ(m.verts, nullptr);
    Mesh copy;
    m.setNumFaces(2);
    m.faces[1].setVerts(4, 5, 6);
    copy = m;
    EXPECT_EQ(copy.getNumFaces(), 2);
    EXPECT_EQ(copy.faces[1].v[2], 6u);
}

TEST(Mesh, FailedResizeLeavesAnEmptyArray) {
    Mesh m;
    ASSERT_TRUE(m.setNumTVerts(4));
    // A failed resize also gives up the four old elements; count 0 with a null pointer keeps loops
    // over the count valid.
    EXPECT_FALSE(m.setNumTVerts(-1));
    EXPECT_EQ(m.getNumTVerts(), 0);
    EXPECT_EQ(m.tVerts, nullptr);
#if defined(PELAGON_FAULT_INJECTION)
    ASSERT_TRUE(m.setNumFaces(4));
    SetAllocationFailureHook([](std::size_t) { return true; });
    EXPECT_FALSE(m.setNumFaces(8));
    // The hook is global and would refuse later allocations too, so it is removed at once.
    SetAllocationFailureHook(nullptr);
    EXPECT_EQ(m.getNumFaces(), 0);
    EXPECT_EQ(m.faces, nullptr);
#endif
}

TEST(Mesh, FreeAllEmptiesEveryArray) {
    Mesh m;
    m.setNumVerts(2);
    m.setNumFaces(2);
    m.setNumTVerts(2);
    m.FreeAll();
    EXPECT_EQ(m.getNumVerts() + m.getNumFaces() + m.getNumTVerts(), 0);
}
