// Grids and scenes too large for the memory the process may have. Under an address-space
// limit the allocator itself refuses (no injected failure): the object must not
// crash, must leave an empty mesh and an empty validity, and must build an
// ordinary grid afterwards. Each case runs in a child process, since the limit
// cannot be lifted again. Sanitizer builds reserve terabytes of shadow memory,
// so this program runs only in builds without them (label address-space).
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "HostFixture.h"
#include "host/Scene.h"

using pelagon::test::Host;
using pelagon::test::ScopedObject;

namespace {

// 2 GiB: less than the face array alone of a 8192 x 8192 grid (2.7 GB).
constexpr rlim_t kAddressSpace = rlim_t(2) << 30;

[[noreturn]] void exitWith(int code, const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::fflush(stderr);
    std::_Exit(code);
}

// Runs in the child; its exit code says what went wrong (0: nothing).
[[noreturn]] void evaluateUnderLimit(int gridSubs) {
    ScopedObject o;
    if (!o.get() || !o->pblock) exitWith(2, "no object");
    o->pblock->SetValue(7, 0, gridSubs);
    const rlimit limit{kAddressSpace, kAddressSpace};
    if (setrlimit(RLIMIT_AS, &limit) != 0) exitWith(3, "setrlimit failed");
    Mesh* mesh = Host().Evaluate(o.get(), 4800);
    if (!mesh) exitWith(4, "no mesh");
    if (mesh->getNumVerts() != 0 || mesh->getNumFaces() != 0 || mesh->getNumTVerts() != 0 || mesh->verts ||
        mesh->faces || mesh->tVerts)
        exitWith(5, "the mesh is not empty");
    if (!o->ivalid.Empty()) exitWith(6, "the validity is not empty");
    o->pblock->SetValue(7, 0, 3);
    mesh = Host().Evaluate(o.get(), 4800);
    if (mesh->getNumVerts() != 81 || mesh->getNumFaces() != 144) exitWith(7, "no ordinary grid afterwards");
    exitWith(0, "clean");
}

TEST(AddressSpace, LargeGridsFailCleanlyWhenTheAllocatorRefuses) {
    for (int gridSubs : {13, 14, 40}) {
        EXPECT_EXIT(evaluateUnderLimit(gridSubs), ::testing::ExitedWithCode(0), "clean") << "gridSubs " << gridSubs;
    }
}

// The address space the process uses now (VmSize), in bytes.
rlim_t addressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            rlim_t kib = 0;
            status >> kib;
            return kib << 10;
        }
    }
    return 0;
}

// A scene of 14 MB, well within the size bound, whose document needs several
// times its size, read with 48 MiB of address space to spare.
[[noreturn]] void loadWideSceneUnderLimit(const std::string& file) {
    const rlim_t room = addressSpaceInUse() + (rlim_t(48) << 20);
    const rlimit limit{room, room};
    if (setrlimit(RLIMIT_AS, &limit) != 0) exitWith(3, "setrlimit failed");
    pelagon::host::Scene scene;
    std::string error;
    if (pelagon::host::LoadScene(file, scene, error)) exitWith(4, "the scene was read");
    exitWith(0, error.c_str());
}

TEST(AddressSpace, AWideSceneThatDoesNotFitGetsOneLine) {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("pelagon-wide-" + std::to_string(getpid()) + ".json")).string();
    {
        std::ofstream out(file);
        out << R"({"format": "pelagon-scene", "formatVersion": 1, "objects": [], "x": {)";
        for (int i = 0; i < 1000000; ++i) out << "\"k" << i << "\": 0, ";
        out << "\"end\": 0}}";
    }
    ASSERT_LT(std::filesystem::file_size(file), pelagon::host::kMaxSceneBytes);
    EXPECT_EXIT(loadWideSceneUnderLimit(file), ::testing::ExitedWithCode(0),
                "^\"" + file + "\": not enough memory to read the scene file\n$");
    std::filesystem::remove(file);
}

}  // namespace
