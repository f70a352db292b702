// One headless host per test program, with the plug-in module loaded from the
// build tree, and helpers for the tests that drive it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/HeadlessHost.h"

namespace pelagon::test {

// The process-wide host; the module is loaded once, as a host loads it once.
host::HeadlessHost& Host();
const host::PluginModule& Module();
ClassDesc* Descriptor();

// A new object through the descriptor, deleted at the end of the scope.
class ScopedObject {
public:
    ScopedObject();
    explicit ScopedObject(SimpleObject* o) : object(o) {}
    ~ScopedObject();
    ScopedObject(const ScopedObject&) = delete;
    ScopedObject& operator=(const ScopedObject&) = delete;
    SimpleObject* operator->() const { return object; }
    SimpleObject* get() const { return object; }
    SimpleObject* object;
};

#if defined(PELAGON_FAULT_INJECTION)
// An object whose parameter block could not be made: the object itself is
// allocated, the next allocation (its block) is refused.
SimpleObject* ObjectWithoutBlock();
#endif

// Integer parameter index of the object's block at time 0.
int intParam(SimpleObject* o, int index);

// Whether two meshes hold the same bits: counts, faces, vertices, texture vertices.
::testing::AssertionResult SameMesh(const Mesh& a, const Mesh& b);

}  // namespace pelagon::test
