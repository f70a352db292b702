// The memory promises of an evaluation, on every kernel set: a frame takes no
// heap memory at all, a full rebuild takes the six surface arrays and the mesh
// and nothing more, and no evaluation starts a thread.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "HeapMeter.h"
#include "LaneTesting.h"
#include "sdk/FaultInjection.h"
#include "tests/wave/SurfaceFixture.h"

#if defined(__linux__)
#include <dirent.h>
#endif

namespace pelagon::testing {
namespace {

std::vector<KernelSet> allSets() {
    std::vector<KernelSet> sets{KernelSet::Reference};
    for (KernelSet set : laneSets()) sets.push_back(set);
    return sets;
}

// What the surface asks the SDK's allocation gate for (it refuses nothing).
std::size_t requests = 0;
std::size_t requestedBytes = 0;
bool countRequest(std::size_t bytes) {
    ++requests;
    requestedBytes += bytes;
    return false;
}

struct CountedRequests {
    CountedRequests() : previous(SetAllocationFailureHook(countRequest)) { requests = requestedBytes = 0; }
    ~CountedRequests() { SetAllocationFailureHook(previous); }
    AllocationFailureHook previous;
};

// The six arrays and the mesh of an n x n grid, in bytes.
std::size_t surfaceBytes(int n) {
    const std::size_t cells = static_cast<std::size_t>(n) * n;
    const std::size_t points = static_cast<std::size_t>(n + 1) * (n + 1);
    return cells * (4 * sizeof(Complex) + 2 * sizeof(float)) + points * (sizeof(Point3) + sizeof(UVVert)) +
           static_cast<std::size_t>(2 * n * (n + 1)) * sizeof(Face);
}

class FrameMemory : public ::testing::TestWithParam<KernelSet> {};

TEST_P(FrameMemory, AFrameAllocatesNothingAndARebuildOnlyTheSurface) {
    if (!kernelsAvailable(GetParam())) GTEST_SKIP() << whyUnavailable(GetParam());
    ForcedKernels forced(GetParam());
    ASSERT_TRUE(forced.ok());
    for (int gridSubs : {1, 3, 7, 9}) {
        const int n = 1 << gridSubs;
        BlockPtr block = makeBlock();
        block->SetValue(kGridSubs, 0, gridSubs);
        PelagonSurface surface;
        Mesh mesh;
        {
            CountedRequests counted;
            ASSERT_TRUE(surface.BuildMesh(0, block.get(), mesh));
            EXPECT_EQ(requests, 9u) << "six arrays and three mesh arrays";
            EXPECT_EQ(requestedBytes, surfaceBytes(n));
        }
        // The meter sees blocks as the C library rounds them up (by up to 24
        // bytes each), which only the smallest grids notice.
        if (HeapMeter::available() && n >= 8) {
            PelagonSurface fresh;
            Mesh freshMesh;
            HeapMeter meter;
            ASSERT_TRUE(fresh.BuildMesh(0, block.get(), freshMesh));
            EXPECT_LE(static_cast<double>(meter.peakBytes()), 1.1 * static_cast<double>(surfaceBytes(n))) << n;
        }
        for (TimeValue t : {160, 4800, -7777}) {
            CountedRequests counted;
            if (HeapMeter::available()) {
                HeapMeter meter;
                ASSERT_TRUE(surface.BuildMesh(t, block.get(), mesh));
                EXPECT_EQ(meter.allocations(), 0u) << n << " at " << t;
            } else {
                ASSERT_TRUE(surface.BuildMesh(t, block.get(), mesh));
            }
            EXPECT_EQ(requests, 0u);
        }
    }
}

#if defined(__linux__)
int threadsOfThisProcess() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] != '.') ++count;
        }
        closedir(tasks);
    }
    return count;
}

TEST_P(FrameMemory, StartsNoThread) {
    if (!kernelsAvailable(GetParam())) GTEST_SKIP() << whyUnavailable(GetParam());
    ForcedKernels forced(GetParam());
    ASSERT_TRUE(forced.ok());
    const int before = threadsOfThisProcess();
    BlockPtr block = makeBlock();
    block->SetValue(kGridSubs, 0, 8);
    PelagonSurface surface;
    Mesh mesh;
    ASSERT_TRUE(surface.BuildMesh(0, block.get(), mesh));
    ASSERT_TRUE(surface.BuildMesh(4800, block.get(), mesh));
    EXPECT_EQ(threadsOfThisProcess(), before);
}
#endif

INSTANTIATE_TEST_SUITE_P(Kernels, FrameMemory, ::testing::ValuesIn(allSets()), setName);

}  // namespace
}  // namespace pelagon::testing
