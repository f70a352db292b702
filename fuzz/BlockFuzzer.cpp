// Random bytes as a parameter block: the nine values (seven floats as raw bits,
// the seed, the grid exponent), then a script of changes and evaluations that
// walks the update cycle's paths (rebuild, refresh, evolve), lets the host free
// the mesh, and refuses one chosen allocation. Promises checked after every
// evaluation: success leaves the mesh of the grid in use and never follows a
// refused allocation, failure only comes from a refused allocation and leaves
// an empty mesh and null arrays, and the evaluation after a failure succeeds.
//
// The grid exponent is kept at 6 or below (any value below 1 passes, to be
// clamped), with 7 now and then (fuzzGridSubs), so that runs stay quick and
// well within the fuzzer's memory limit.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "FuzzSupport.h"
#include "MeshChecks.h"
#include "sdk/FaultInjection.h"
#include "wave/FloatBits.h"
#include "wave/PelagonParameters.h"
#include "wave/PelagonSurface.h"

using namespace pelagon;
using namespace pelagon::fuzz;

namespace {

constexpr int kSeed = 4;
constexpr int kGridSubs = 7;
const int kFloats[] = {0, 1, 2, 3, 5, 6, 8};

struct Refusal {
    static inline int seen = 0;
    static inline int failAt = 0;  // 1-based; 0 refuses nothing
    static bool hook(std::size_t) { return ++seen == failAt; }
};


// The grid exponent as written: anything up to 6 as it is (below 1 the engine
// clamps it), larger values folded into 1...6, and one in 64 of those made 7.
// (With the fuzzer's instrumentation a 2^10 grid takes about a second per
// evaluation, a 2^8 one a twentieth.)
int fuzzGridSubs(FuzzedDataProvider& in) {
    const int g = in.ConsumeIntegral<int>();
    if (g <= 6) return g;
    // An input that has run out reads 0 here: the small grid.
    return in.ConsumeIntegralInRange<int>(0, 63) == 63 ? 7 : 1 + g % 6;
}

void setParameter(IParamBlock* block, FuzzedDataProvider& in) {
    const int which = in.ConsumeIntegralInRange<int>(0, 8);
    if (which == kSeed) {
        block->SetValue(kSeed, 0, in.ConsumeIntegral<int>());
    } else if (which == kGridSubs) {
        block->SetValue(kGridSubs, 0, fuzzGridSubs(in));
    } else {
        block->SetValue(kFloats[in.ConsumeIntegralInRange<int>(0, 6)], 0, floatOf(in.ConsumeIntegral<std::uint32_t>()));
    }
}

void setKey(IParamBlock* block, FuzzedDataProvider& in) {
    const int which = in.ConsumeIntegralInRange<int>(0, 3);  // the animatable four
    const TimeValue t = in.ConsumeIntegral<TimeValue>();
    block->SetKey(which, t, floatOf(in.ConsumeIntegral<std::uint32_t>()));
}

struct Evaluator {
    PelagonSurface surface;
    Mesh mesh;
    bool mustSucceed = false;  // the evaluation after a failure

    void run(IParamBlock* block, TimeValue t, int failAt) {
        Refusal::seen = 0;
        Refusal::failAt = mustSucceed ? 0 : failAt;
        const bool built = surface.BuildMesh(t, block, mesh);
        const bool refused = Refusal::failAt != 0 && Refusal::seen >= Refusal::failAt;
        Refusal::failAt = 0;
        PelagonParameters read;
        Interval valid;
        read.ReadBlock(valid, block, t);
        const SurfaceView state = surface.view();
        require(state.currentGridSize() == read.gridSize, "the grid in use is the block's, clamped");
        if (built) {
            require(!refused, "a refused allocation is never reported as success");
            requireGridMesh(mesh, state.currentGridSize());
            require(state.h0() && state.hTilde() && state.dispX() && state.dispZ() && state.omega() && state.kLength(),
                    "arrays present after success");
            mustSucceed = false;
            return;
        }
        require(refused, "an evaluation fails only when an allocation is refused");
        requireEmptyMesh(mesh);
        require(!state.h0() && !state.hTilde() && !state.dispX() && !state.dispZ() && !state.omega() && !state.kLength(),
                "null arrays after failure");
        mustSucceed = true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetAllocationFailureHook(&Refusal::hook);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    IParamBlock* block = PelagonParameters().CreateBlock();
    require(block != nullptr, "a block");
    for (int index : kFloats) block->SetValue(index, 0, floatOf(in.ConsumeIntegral<std::uint32_t>()));
    block->SetValue(kSeed, 0, in.ConsumeIntegral<int>());
    block->SetValue(kGridSubs, 0, fuzzGridSubs(in));

    Evaluator evaluator;
    evaluator.run(block, in.ConsumeIntegral<TimeValue>(), 0);
    for (int step = 0; step < 16 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: setParameter(block, in); break;
        case 1: setKey(block, in); break;
        case 2: evaluator.mesh.FreeAll(); break;  // the host may release the mesh
        case 3: evaluator.run(block, in.ConsumeIntegral<TimeValue>(), in.ConsumeIntegralInRange<int>(0, 10)); break;
        default: evaluator.run(block, in.ConsumeIntegral<TimeValue>(), 0); break;
        }
    }
    // The evaluation after a failure, if the script ended on one.
    if (evaluator.mustSucceed) evaluator.run(block, 0, 0);
    block->DeleteThis();
    return 0;
}
