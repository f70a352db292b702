/*
 * Evaluates one ocean at one tick and writes its mesh as OBJ text. Options are registered against
 * local variables, parsed, then checked, so a bad option ends the run before the session evaluates
 * anything. After that, failures go through call.fail, and the output counts as written only once
 * the file has been committed.
 */
#include "tools/pelagon/MeshCommand.h"

#include <new>
#include <string>

#include "io/AtomicFile.h"
#include "sdk/Mesh.h"
#include "tools/ocean/MemoryCheck.h"
#include "tools/cli/OceanSource.h"
#include "tools/cli/ParameterOptions.h"
#include "tools/cli/TimeOptions.h"
#include "tools/formats/ObjWriter.h"
#include "tools/surface/SurfaceFields.h"

namespace pelagon::tool {

using namespace pelagon::cli;

const char* const meshSummary = "evaluate the ocean at one time and write its mesh as OBJ";

std::string meshUsage() {
    return "usage: pelagon mesh [options]\n"
           "\n"
           "Evaluates one ocean object at one host time and writes its mesh as Wavefront\n"
           "OBJ: a comment line with the options that reproduce it, then in mesh order one\n"
           "\"v x y z\" line per vertex, one \"vt u v w\" per texture vertex and one \"f a b c\"\n"
           "per face (1-based, degenerate faces included). Floats have 9 significant\n"
           "digits, so they read back to the same bits. The grid of 2^G cells a side has\n"
           "(2^G+1)^2 vertices and 2*2^G*(2^G+1) faces.\n"
           "\n"
           "output:\n"
           "  --out FILE             the OBJ file, \"-\" for standard output (default ocean.obj);\n"
           "                         written whole or not at all\n"
           "\n" + oceanOptionsUsage() + "\n" PELAGON_TIME_OPTIONS_USAGE
           "\n"
           "exit status: 0 written, 1 the mesh could not be made or written, 2 bad options\n";
}

int runMesh(Invocation& call) {
    OceanSource source;
    TimeOptions time;
    std::string out = "ocean.obj";
    OptionParser options;
    addOceanOptions(options, source);
    addTimeOptions(options, time);
    options.text("--out", out);
    // A returned value is the exit status to hand back at once; without one the run goes on. The
    // checks below need source and time as parsing has filled them, so they must come after it.
    if (std::optional<int> done = call.parse(options)) return *done;
    if (std::optional<std::string> error = checkOceanOptions(options, source)) return call.usageError(*error);
    TimeValue ticks = 0;
    if (std::optional<std::string> error = resolveTicks(time, ticks)) return call.usageError(*error);

    OceanSession session;
    std::string error;
    // The OBJ text is written as it is made: the object is all there is.
    const Mesh* mesh = evaluateOcean(session, source, ticks, oceanObjectBytes, error);
    if (!mesh) return call.fail(error);

    try {
        io::AtomicFile file;
        std::string comment = "pelagon mesh " + describeOcean(source) + " --ticks " + std::to_string(ticks);
        // The || chain stops at the first failure, so commit is reached only after a successful
        // open and a complete write. Each step leaves its reason in file.error().
        if (!file.open(out) || !formats::writeObj(file, *mesh, comment) || !file.commit())
            return call.fail(file.error());
    } catch (const std::bad_alloc&) {
        // The session is declared outside the try block, so it still exists while the mesh is read
        // for its grid size.
        return call.fail(gridDoesNotFit(surface::gridOfMesh(*mesh)));
    }
    return kExitSuccess;
}

}  // namespace pelagon::tool
