/*
 * Makes scene files from command-line options and prints existing ones as text. Creating one
 * builds a live object in a session, captures it into a plain record and saves a scene holding
 * that record. Showing one loads the file and needs no session, as it formats the stored records
 * directly.
 */
#include "tools/pelagon/SceneCommands.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "host/Scene.h"
#include "tools/cli/OceanSource.h"
#include "tools/cli/ParameterOptions.h"
#include "tools/formats/FloatText.h"

namespace pelagon::tool {

using namespace pelagon::cli;

const char* const sceneNewSummary = "write a scene file with one ocean object";

std::string sceneNewUsage() {
    return "usage: pelagon scene new --out FILE [options]\n"
           "\n"
           "Creates one ocean object through the plug-in, writes the parameter options\n"
           "and keys into its block as a script would, and saves the scene. Values\n"
           "outside the rollout's spinner limits are kept as given.\n"
           "\n"
           "  --out FILE             the scene file to write (written whole or not at all)\n"
           "\n" + parameterOptionsUsage() +
           "\n" + keyOptionUsage() + PELAGON_PLUGIN_OPTION_USAGE
           "\n"
           "exit status: 0 written, 1 the scene could not be made or written, 2 bad options\n";
}

int runSceneNew(Invocation& call) {
    OceanSource source;
    std::string out;
    OptionParser options;
    addParameterOptions(options, source.values);
    addKeyOption(options, source.keys);
    addPluginOption(options, source.plugin);
    options.text("--out", out);
    if (std::optional<int> done = call.parse(options)) return *done;
    // out starts empty and has no default, so an omitted --out is caught here, before the session
    // makes an object.
    if (out.empty()) return call.usageError("--out: the scene file to write is required");

    OceanSession session;
    std::string error;
    // The returned pointer is used while session is still in scope; keep the capture below inside
    // that lifetime.
    SimpleObject* ocean = makeOcean(session, source, error);
    if (!ocean) return call.fail(error);
    host::Scene scene;
    host::SceneObject record;
    // The record joins the scene only after a successful capture, so a failed one returns before
    // anything is saved.
    if (!host::CaptureObject(ocean, record, error)) return call.fail(error);
    scene.objects.push_back(record);
    if (!host::SaveScene(out, scene, error)) return call.fail(error);
    return kExitSuccess;
}

const char* const sceneShowSummary = "print the objects, parameters and keys of a scene file";

const char* const sceneShowUsage =
    "usage: pelagon scene show FILE\n"
    "\n"
    "Prints each object of the scene: its class, its block's layout version, and\n"
    "every parameter with its value and keys (tick=value).\n"
    "\n"
    "exit status: 0 shown, 1 the file could not be read, 2 bad options\n";

namespace {

// NaN and the infinities are spelled out here, so formatShortest is given finite values only.
std::string number(float v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return formats::formatShortest(v);
}

}  // namespace

int runSceneShow(Invocation& call) {
    std::string file;
    OptionParser options;
    options.positional("FILE", file);
    if (std::optional<int> done = call.parse(options)) return *done;
    host::Scene scene;
    std::string error;
    if (!host::LoadScene(file, scene, error)) return call.fail(error);

    // The whole listing is gathered in one string after a successful load, so a file that cannot
    // be read prints no partial listing.
    std::string text = file + ": " + std::to_string(scene.objects.size()) +
                       (scene.objects.size() == 1 ? " object\n" : " objects\n");
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        const host::SceneObject& o = scene.objects[i];
        char id[48];
        // Each half takes 10 characters, so with the space and the terminating null 22 of the 48
        // bytes are used.
        std::snprintf(id, sizeof id, "0x%08X 0x%08X", static_cast<unsigned>(o.classId.PartA()),
                      static_cast<unsigned>(o.classId.PartB()));
        text += "object " + std::to_string(i) + ": " + (o.className.empty() ? "(unnamed)" : o.className) +
                ", class " + id + ", block version " + std::to_string(o.blockVersion) + "\n";
        for (const host::SceneParameter& p : o.parameters) {
            std::string line = "  " + p.name;
            // Pads the indent and name to 20 columns so that the values line up: a 5-letter name
            // is followed by 13 spaces. resize also cuts, which leaves a name at most 18 columns.
            line.resize(20, ' ');
            // The type selects which stored value is read; anything other than TYPE_INT is shown
            // from floatValue.
            line += p.type == TYPE_INT ? std::to_string(p.intValue) : number(p.floatValue);
            if (!p.keys.empty()) {
                line += "  keys:";
                // Keys print in stored order as tick=value, and their values go through number
                // even when the parameter is an integer.
                for (const ParamKey& k : p.keys) line += " " + std::to_string(k.time) + "=" + number(k.value);
            }
            text += line + "\n";
        }
    }
    std::fputs(text.c_str(), call.out);
    return kExitSuccess;
}

}  // namespace pelagon::tool
