// How a subcommand gets the ocean's mesh: one object, one host time.
//
// This is the one place that knows how the mesh is made. Today it drives the
// synthesis engine directly, through a parameter block written as a script would
// write it; the commands around it only see the values, the time and the mesh.
#pragma once

#include "sdk/Mesh.h"
#include "sdk/SdkApi.h"
#include "tools/cli/ParameterValues.h"

namespace pelagon::cli {

// Evaluates an ocean object with these parameters at host time t into mesh.
// False when the surface does not fit in memory; mesh is then empty.
bool evaluateMesh(const ParameterValues& values, TimeValue t, Mesh& mesh);

}  // namespace pelagon::cli
