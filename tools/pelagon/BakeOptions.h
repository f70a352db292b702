// The options that say what a bake writes (the ocean, the frames, the files and
// their encoding), --quiet and --unshared-locks, as pelagon bake and pelagon
// farm submit read them into a bake job (farm submit hands them on to the
// parts and the gather).
#pragma once

#include <optional>
#include <string>

#include "tools/bake/job/BakeJob.h"
#include "tools/cli/OptionParser.h"

namespace pelagon::tool {

struct BakeArguments {
    bake::BakeJob job;
    std::string framesText, exrType = "float", exrCompression = "zip";
    double pngScale = 0.0;
    bool quiet = false;
};

// Declares them against the arguments.
void addBakeOptions(cli::OptionParser& options, BakeArguments& arguments);

// After parsing: the checks and conversions into the job. The usage error, or
// nothing.
std::optional<std::string> finishBakeOptions(const cli::OptionParser& options, BakeArguments& arguments);

// Their usage lines: the frames, the output and the ocean.
std::string bakeFramesUsage();
std::string bakeOutputUsage();

}  // namespace pelagon::tool
