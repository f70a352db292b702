// pelagon preview: a picture of the ocean at one time, rendered in software, or
// its height as a grey image.
#pragma once

#include <string>

#include "tools/cli/Subcommand.h"

namespace pelagon::tool {

extern const char* const previewSummary;
std::string previewUsage();
int runPreview(cli::Invocation& call);

}  // namespace pelagon::tool
