/*
 * Checks the text writeObj makes of a mesh: the order and form of its lines, the digits of its
 * floats, how it ends when a write fails, and that a scratch carried between calls leaves the
 * bytes unchanged. Meshes are built in memory and written to a ByteSink that either collects the
 * text or refuses it after a budget. The text is then parsed by readObj and compared with the mesh
 * bit by bit, or compared directly with expected bytes. The steps of the scratch test share one
 * ObjScratch, so their order is part of what they check.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sdk/Mesh.h"
#include "tests/tools/ObjReader.h"
#include "tools/formats/ObjWriter.h"
#include "wave/FloatBits.h"

using pelagon::bitsOf;
using pelagon::floatOf;
using pelagon::io::ByteSink;
using pelagon::formats::ObjTexturing;
using pelagon::formats::ObjScratch;
using pelagon::formats::writeObj;
using pelagon::testing::ObjContents;
using pelagon::testing::readObj;

namespace {

// Joins the writes into one string and counts them, so a test can tell that a text arrived in
// several pieces.
class StringSink : public ByteSink {
public:
    bool write(const char* data, std::size_t n) override {
        text.append(data, n);
        ++calls;
        return true;
    }
    std::string text;
    int calls = 0;
};

// Takes `budget` bytes, then fails every write, counting those it is still given.
class FailingSink : public ByteSink {
public:
    explicit FailingSink(std::size_t b) : budget(b) {}
    bool write(const char*, std::size_t n) override {
        if (failed) ++writesAfterFailure;
        // A write larger than what is left is refused whole, and the failure sticks: with a budget
        // of 100, writes of 60 and 50 bytes take 60 and then fail, and a later write of 10 fails
        // too although 40 remain.
        if (n > budget) failed = true;
        if (failed) return false;
        budget -= n;
        return true;
    }
    std::size_t budget;
    bool failed = false;
    int writesAfterFailure = 0;
};



// A mesh whose text spans several of the writer's buffers, with the floats that
// are hardest to print exactly: extremes, denormals, signed zeros and values with
// nine significant digits, mixed with random finite bit patterns.
Mesh awkwardMesh(int vertexCount) {
    const float special[] = {0.0f, -0.0f, FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, -FLT_TRUE_MIN,
                             0.1f, 1.0f / 3.0f, 16777217.0f, 123456792.0f, 1e-38f, 0.00999999978f,
                             floatOf(0x3C23D70Au), floatOf(0x3A51B717u)};
    std::mt19937 random(7);
    Mesh mesh;
    mesh.setNumVerts(vertexCount);
    mesh.setNumTVerts(vertexCount);
    mesh.setNumFaces(vertexCount * 2);
    // Indices divisible by 4 walk through the 15 special values, the others draw random bits.
    // Since 3 and 4 share no factor, the special values move through the coordinates: x of vertex
    // 0, y of vertex 1, z of vertex 2, none in vertex 3.
    auto next = [&](int i) {
        if (i % 4 == 0) return special[(i / 4) % (sizeof special / sizeof special[0])];
        for (;;) {
            float f = floatOf(static_cast<std::uint32_t>(random()));
            // Infinities and NaNs are drawn again: decimal text cannot carry a NaN's payload, so
            // its bits would not read back.
            if (std::isfinite(f)) return f;
        }
    };
    for (int i = 0; i < vertexCount; ++i) {
        mesh.verts[i] = Point3(next(3 * i), next(3 * i + 1), next(3 * i + 2));
        // The same indices in rotated order, so a special value falls on another coordinate than
        // in the vertex.
        mesh.tVerts[i] = Point3(next(3 * i + 2), next(3 * i), next(3 * i + 1));
    }
    for (int i = 0; i < vertexCount * 2; ++i) {
        DWORD a = static_cast<DWORD>(i / 2);
        mesh.faces[i].setVerts(a, a, static_cast<DWORD>((a + 1) % vertexCount));  // degenerate too
    }
    // One-based, these become 4294967295, 4294967296 and 1. The second does not fit in 32 bits, so
    // adding 1 in a DWORD would wrap to 0.
    mesh.faces[1].setVerts(0xFFFFFFFEu, 0xFFFFFFFFu, 0);  // the largest indices
    return mesh;
}

}  // namespace

TEST(ObjWriter, ReadsBackToTheSameBitsInMeshOrder) {
    const int n = 40000;  // several megabytes of text
    Mesh mesh = awkwardMesh(n);
    // The generator has a fixed seed and fills vertex by vertex, so the first n texture vertices
    // equal those of the mesh; the extra one at the end, and the count, show which array was
    // written.
    Mesh other = awkwardMesh(n + 1);  // other texture vertices, one more than the mesh has
    // A null pointer selects the mesh's own texture vertices, and the count of 0 beside it is not
    // used.
    const ObjTexturing ownFaces{nullptr, 0, true};
    const ObjTexturing given{other.tVerts, other.numTVerts, true};
    for (const ObjTexturing& chosen : {ObjTexturing{}, ownFaces, given}) {
        SCOPED_TRACE(chosen.tVerts ? "given texture vertices" : chosen.facesNameTextureVertices ? "faces name them" : "plain");
        StringSink sink;
        ASSERT_TRUE(writeObj(sink, mesh, "pelagon mesh --grid-subs 1 --ticks 0", chosen));
        EXPECT_GT(sink.calls, 2);

        ObjContents obj = readObj(sink.text);
        ASSERT_EQ(obj.error, "");
        EXPECT_EQ(obj.comments, std::vector<std::string>{"# pelagon mesh --grid-subs 1 --ticks 0"});
        EXPECT_EQ(sink.text.compare(0, 2, "# "), 0);
        const Point3* tVerts = chosen.tVerts ? chosen.tVerts : mesh.tVerts;
        const int numTVerts = chosen.tVerts ? chosen.numTVerts : mesh.numTVerts;
        std::vector<char> order(n, 'v');
        order.insert(order.end(), numTVerts, 't');
        order.insert(order.end(), 2 * n, 'f');
        // This must hold before the loops below: with n vertex lines of three numbers each, and
        // likewise for the other kinds, their indexing stays inside the parsed vectors.
        ASSERT_EQ(obj.order, order);
        for (int i = 0; i < n; ++i) {
            // Bits are compared because == takes -0 and 0 for equal and would miss a lost sign.
            ASSERT_EQ(bitsOf(obj.v[3 * i]), bitsOf(mesh.verts[i].x)) << i;
            ASSERT_EQ(bitsOf(obj.v[3 * i + 1]), bitsOf(mesh.verts[i].y)) << i;
            ASSERT_EQ(bitsOf(obj.v[3 * i + 2]), bitsOf(mesh.verts[i].z)) << i;
        }
        for (int i = 0; i < numTVerts; ++i) {
            ASSERT_EQ(bitsOf(obj.vt[3 * i]), bitsOf(tVerts[i].x)) << i;
            ASSERT_EQ(bitsOf(obj.vt[3 * i + 1]), bitsOf(tVerts[i].y)) << i;
            ASSERT_EQ(bitsOf(obj.vt[3 * i + 2]), bitsOf(tVerts[i].z)) << i;
        }
        for (int i = 0; i < 2 * n; ++i)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(obj.f[3 * i + k], std::uint64_t(mesh.faces[i].v[k]) + 1) << i;
        // Each corner names the texture vertex of its own vertex, or none.
        EXPECT_EQ(obj.ft, chosen.facesNameTextureVertices ? obj.f : std::vector<std::uint64_t>{});
    }
}

// A face with two corners on one vertex (any two) is left out when the
// texturing says so, and only then; every vertex and the other faces keep
// their order.
TEST(ObjWriter, LeavesOutDegenerateFacesWhenAsked) {
    struct Case {
        DWORD a, b, c;
        bool degenerate;
    };
    // Equal corners come as a and b, b and c, a and c, and all three. The last case names a vertex
    // far beyond the four in the mesh, so the choice has to rest on the indices and not on looking
    // up positions.
    const Case cases[] = {{0, 1, 2, false}, {0, 0, 1, true}, {1, 2, 2, true}, {2, 1, 2, true},
                          {3, 3, 3, true},  {3, 1, 0, false}, {0xFFFFFFFFu, 0xFFFFFFFFu, 1, true}};
    Mesh mesh;
    mesh.setNumVerts(4);
    mesh.setNumTVerts(4);
    mesh.setNumFaces(int(std::size(cases)));
    for (int i = 0; i < 4; ++i) mesh.verts[i] = {float(i), 0.5f, -float(i)};
    for (std::size_t i = 0; i < std::size(cases); ++i) mesh.faces[i].setVerts(cases[i].a, cases[i].b, cases[i].c);
    for (bool names : {false, true}) {
        for (bool leavesOut : {false, true}) {
            SCOPED_TRACE(std::string(names ? "v/vt" : "v") + (leavesOut ? ", left out" : ", kept"));
            StringSink sink;
            ASSERT_TRUE(writeObj(sink, mesh, {}, ObjTexturing{nullptr, 0, names, leavesOut}));
            ObjContents obj = readObj(sink.text);
            ASSERT_EQ(obj.error, "");
            // Four vertices of three numbers, whether or not faces are dropped; removing a vertex
            // would shift the indices of the faces that stay.
            EXPECT_EQ(obj.v.size(), 12u);
            std::vector<std::uint64_t> faces;
            for (const Case& c : cases)
                if (!leavesOut || !c.degenerate)
                    faces.insert(faces.end(), {std::uint64_t(c.a) + 1, std::uint64_t(c.b) + 1, std::uint64_t(c.c) + 1});
            EXPECT_EQ(obj.f, faces);
            EXPECT_EQ(obj.ft, names ? faces : std::vector<std::uint64_t>{});
        }
    }
}

TEST(ObjWriter, PrintsFloatsExactlyAsPercentNineG) {
    // 3000 vertices hold 9000 coordinates, 2250 of them special, so each of the 15 special values
    // is printed 150 times.
    const int n = 3000;
    Mesh mesh = awkwardMesh(n);
    StringSink sink;
    ASSERT_TRUE(writeObj(sink, mesh));
    std::string expected;
    char line[128];
    for (int i = 0; i < n; ++i) {
        const Point3& p = mesh.verts[i];
        std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", double(p.x), double(p.y), double(p.z));
        expected += line;
    }
    ASSERT_GE(sink.text.size(), expected.size());
    EXPECT_EQ(sink.text.substr(0, expected.size()), expected);
}

TEST(ObjWriter, SmallMeshGivesTheExactText) {
    Mesh mesh;
    mesh.setNumVerts(2);
    mesh.setNumTVerts(2);
    mesh.setNumFaces(1);
    mesh.verts[0] = Point3(0.0f, -0.0f, 800.0f);
    mesh.verts[1] = Point3(0.1f, 20.4362946f, -1e-40f);
    mesh.tVerts[0] = Point3(0.125f, 0.0f, 0.0f);
    mesh.tVerts[1] = Point3(0.0f, 0.125f, 0.0f);
    mesh.faces[0].setVerts(0, 1, 0);
    const Point3 maps[] = {Point3(0.0625f, 0.9375f, 0.0f), Point3(-0.0625f, 1.0625f, 0.0f)};
    const std::string vertices = "v 0 -0 800\n"
                                 "v 0.100000001 20.4362946 -9.9999461e-41\n";
    // The last case gives a count of 1 for an array of two: one vt line is expected, and neither
    // the second map nor the mesh's own two.
    const struct {
        ObjTexturing texturing;
        std::string rest;
    } cases[] = {
        {{}, "vt 0.125 0 0\nvt 0 0.125 0\nf 1 2 1\n"},
        {{nullptr, 0, true}, "vt 0.125 0 0\nvt 0 0.125 0\nf 1/1 2/2 1/1\n"},
        {{maps, 2, true}, "vt 0.0625 0.9375 0\nvt -0.0625 1.0625 0\nf 1/1 2/2 1/1\n"},
        {{maps, 1, false}, "vt 0.0625 0.9375 0\nf 1 2 1\n"},
    };
    for (const auto& c : cases) {
        StringSink sink;
        ASSERT_TRUE(writeObj(sink, mesh, {}, c.texturing));
        EXPECT_EQ(sink.text, vertices + c.rest);
    }
}

TEST(ObjWriter, EmptyMeshWritesOnlyTheComment) {
    Mesh mesh;
    StringSink sink;
    ASSERT_TRUE(writeObj(sink, mesh, "nothing"));
    EXPECT_EQ(sink.text, "# nothing\n");
    // With no comment there is not even a "# " line.
    StringSink bare;
    ASSERT_TRUE(writeObj(bare, mesh));
    EXPECT_EQ(bare.text, "");
}

TEST(ObjWriter, StopsAtTheFirstFailedWrite) {
    Mesh mesh = awkwardMesh(40000);
    // In the comment, in the first buffer, in a later one.
    for (std::size_t budget : {std::size_t(5), std::size_t(100), std::size_t(3) << 20}) {
        SCOPED_TRACE(budget);
        // The comment line "# comment" takes 10 bytes with its newline, so a budget of 5 cannot
        // hold it.
        FailingSink sink(budget);
        EXPECT_FALSE(writeObj(sink, mesh, "comment"));
        EXPECT_TRUE(sink.failed);
        EXPECT_EQ(sink.writesAfterFailure, 0);
    }
}

// A scratch kept from mesh to mesh hands over the kept text of the texture
// vertices and faces only while they are the same: each file is the bytes a
// fresh writer gives, as the vertices, then a texture vertex, then a face
// change, as other texture vertices and faces naming them come and go, and a
// mesh without texture vertices comes between.
TEST(ObjWriter, AKeptScratchGivesTheBytesOfAFreshWriter) {
    Mesh mesh = awkwardMesh(30000);
    Mesh bare;
    bare.setNumVerts(3);
    bare.setNumFaces(1);
    // A copy taken before the mesh changes. `named` points into this vector, so it must not be
    // resized while the steps run.
    std::vector<UVVert> other(mesh.tVerts, mesh.tVerts + 30000);
    other[5].x = 0.5f;
    const ObjTexturing named{other.data(), 30000, true}, own{};
    ObjScratch scratch;
    // An ASSERT inside the lambda leaves only the lambda, so the later steps still run after a
    // failure.
    auto step = [&](const Mesh& m, const ObjTexturing& texturing, const char* what) {
        StringSink fresh, kept;
        ASSERT_TRUE(writeObj(fresh, m, "frame", texturing));
        ASSERT_TRUE(writeObj(kept, m, "frame", texturing, scratch));
        EXPECT_EQ(kept.text, fresh.text) << what;
    };
    step(mesh, own, "first");
    mesh.verts[17].y = 2.5f;
    step(mesh, own, "the vertices moved");
    // The last texture vertex, and below the last corner of the last face, so a comparison that
    // ends early would hand over old text.
    mesh.tVerts[29999].x = 0.375f;
    step(mesh, own, "a texture vertex moved");
    mesh.faces[59999].v[2] = 3;
    step(mesh, own, "a face changed");
    step(mesh, named, "other texture vertices, faces naming them");
    step(mesh, ObjTexturing{other.data(), 30000, false}, "faces no longer naming them");
    // Every face of this mesh but face 1 repeats a corner, so 59999 of the 60000 lines disappear
    // here and must return in the next step.
    step(mesh, ObjTexturing{other.data(), 30000, false, true}, "degenerate faces left out");
    step(mesh, ObjTexturing{other.data(), 30000, false}, "degenerate faces back");
    step(bare, own, "no texture vertices");
    step(mesh, own, "the first mesh again");

    // The scratch has just served this same mesh and texturing, so a refused write must also be
    // reported, and end the output, when kept text is at hand.
    for (std::size_t budget : {std::size_t(100), std::size_t(3) << 20}) {
        FailingSink sink(budget);
        EXPECT_FALSE(writeObj(sink, mesh, "comment", own, scratch)) << budget;
        EXPECT_EQ(sink.writesAfterFailure, 0) << budget;
    }
}
