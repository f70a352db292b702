/*
 * Gives the tests one shared host with the plugin loaded, and helpers that create, read and
 * compare objects through it. The first call to Host() does the loading, and Module(),
 * Descriptor() and ScopedObject all go through it, so no test needs a set-up step. A failed load
 * is recorded as a test failure.
 */
#include "HostFixture.h"

#include "sdk/FaultInjection.h"

namespace pelagon::test {

host::HeadlessHost& Host() {
    // Built once, on the first call, and never deleted, so no destructor runs at exit.
    static host::HeadlessHost* host = [] {
        auto* h = new host::HeadlessHost();
        std::string error;
        if (!h->LoadPlugin(PELAGON_TEST_PLUGIN, error)) {
            ADD_FAILURE() << error;
        }
        return h;
    }();
    return *host;
}

const host::PluginModule& Module() { return *Host().Modules().front(); }

ClassDesc* Descriptor() { return Module().ClassDescAt(0); }

ScopedObject::ScopedObject() : object(Host().CreateObject(Descriptor())) {}
ScopedObject::~ScopedObject() { Host().Delete(object); }

#if defined(PELAGON_FAULT_INJECTION)
SimpleObject* ObjectWithoutBlock() {
    // Static so that the lambda can reach it without a capture; reset on each call so that the
    // first allocation passes and the second and later ones are refused.
    static int calls;
    calls = 0;
    SetAllocationFailureHook([](std::size_t) { return ++calls > 1; });
    SimpleObject* bare = Host().CreateObject(Descriptor());
    // Removed before returning, or the caller's own allocations would be refused too.
    SetAllocationFailureHook(nullptr);
    return bare;
}
#endif

int intParam(SimpleObject* o, int index) {
    int v = 0;
    Interval valid = FOREVER;
    o->pblock->GetValue(index, 0, v, valid);
    return v;
}

::testing::AssertionResult SameMesh(const Mesh& a, const Mesh& b) {
    // The counts come first because the sizes compared below are taken from a alone.
    if (a.numVerts != b.numVerts || a.numFaces != b.numFaces || a.numTVerts != b.numTVerts) {
        return ::testing::AssertionFailure() << "counts differ";
    }
    // An empty array may be null, which memcmp must not be given. Bytes are compared, so 0.0f and
    // -0.0f differ.
    auto same = [](const void* x, const void* y, std::size_t bytes) {
        return bytes == 0 || std::memcmp(x, y, bytes) == 0;
    };
    if (!same(a.verts, b.verts, sizeof(Point3) * static_cast<std::size_t>(a.numVerts))) {
        return ::testing::AssertionFailure() << "vertices differ";
    }
    if (!same(a.tVerts, b.tVerts, sizeof(UVVert) * static_cast<std::size_t>(a.numTVerts))) {
        return ::testing::AssertionFailure() << "texture vertices differ";
    }
    if (!same(a.faces, b.faces, sizeof(Face) * static_cast<std::size_t>(a.numFaces))) {
        return ::testing::AssertionFailure() << "faces differ";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace pelagon::test
