#include "tools/bake/WorkerShare.h"

#include <new>

#include "tools/bake/ExrThreads.h"
#include "tools/bake/FrameBaker.h"
#include "tools/bake/KeptHeap.h"
#include "tools/cli/MemoryCheck.h"

namespace pelagon::bake {

int bakeShare(const BakePlan& plan, BakePass pass, int worker, int workers, const ReportSender& send) {
    keepFreedMemory();
    ExrThreadScope threads(plan, workers);
    std::string error;
    try {
        FrameBaker baker(plan);
        if (!baker.open(error)) return send(errorMessage(error)), 1;
        for (std::size_t i = std::size_t(worker); i < plan.selection.frames.size(); i += std::size_t(workers)) {
            FrameResult result;
            if (!baker.run(pass, i, result, error)) return send(errorMessage(error)), 1;
            if (!send(resultMessage(result))) return 1;
        }
    } catch (const std::bad_alloc&) {
        // What the allocator refuses is reported like any failure, in the words
        // every command uses.
        return send(errorMessage(cli::gridDoesNotFit(plan.gridCells))), 1;
    }
    return 0;
}

bool bakeInProcess(const BakePlan& plan, BakePass pass, const ResultHandler& onResult, std::string& error) {
    keepFreedMemory();
    ExrThreadScope threads(plan, 1);
    FrameBaker baker(plan);
    if (!baker.open(error)) return false;
    for (std::size_t i = 0; i < plan.selection.frames.size(); ++i) {
        FrameResult result;
        if (!baker.run(pass, i, result, error)) return false;
        onResult(result);
    }
    return true;
}

}  // namespace pelagon::bake
