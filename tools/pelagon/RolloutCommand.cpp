/*
 * Opens the rollout of one ocean object in the headless host, captures its page from the display
 * and saves it as a PNG. The order matters: the object is made, the host time is set, the custom
 * controls are registered, and only then is the rollout opened and captured. The page is drawn
 * from the parameter map that the open rollout provides, so the capture comes before the rollout
 * is closed.
 */
#include "tools/pelagon/RolloutCommand.h"

#include <windows.h>

#include <string>

#include "io/AtomicFile.h"
#include "sdk/CustomControls.h"
#include "sdk/ParamMap.h"
#include "tools/cli/OceanSource.h"
#include "tools/cli/ParameterOptions.h"
#include "tools/cli/TimeOptions.h"
#include "tools/pelagon/RolloutPage.h"
#include "tools/pelagon/RolloutPng.h"

namespace pelagon::tool {

using namespace pelagon::cli;

const char* const rolloutSummary = "save a picture of the ocean's rollout page as PNG";

std::string rolloutUsage() {
    return "usage: pelagon rollout --png FILE [options]\n"
           "\n"
           "Opens the rollout of one ocean object as the host does: the host's custom\n"
           "controls are registered, the page is made from the plug-in's own dialog\n"
           "resource, and each edit box shows the value of its parameter at the host\n"
           "time. The page is drawn on the display (a virtual one will do) and saved as\n"
           "an 8-bit RGB PNG of the page's size.\n"
           "\n"
           "  --png FILE             the picture to write (written whole or not at all)\n"
           "\n" + oceanOptionsUsage() + "\n" PELAGON_TIME_OPTIONS_USAGE
           "\n"
           "exit status: 0 written, 1 the page could not be made or written, 2 bad options\n";
}

int runRollout(Invocation& call) {
    OceanSource source;
    TimeOptions time;
    std::string png;
    OptionParser options;
    addOceanOptions(options, source);
    addTimeOptions(options, time);
    options.text("--png", png);
    if (std::optional<int> done = call.parse(options)) return *done;
    // There is no default file name, so an empty string means the option is missing or was given
    // no text.
    if (png.empty()) return call.usageError("--png: the picture to write is required");
    if (std::optional<std::string> error = checkOceanOptions(options, source)) return call.usageError(*error);
    TimeValue ticks = 0;
    if (std::optional<std::string> error = resolveTicks(time, ticks)) return call.usageError(*error);

    OceanSession session;
    std::string error;
    SimpleObject* ocean = makeOcean(session, source, error);
    if (!ocean) return call.fail(error);
    // Set before the page is filled, as the edit boxes show parameter values at the host's time.
    session.host().SetTime(ticks, FALSE);

    // The host's own custom controls, as its start-up registers them.
    InitCustomControls(GetModuleHandleA(nullptr));
    session.host().OpenRollout(ocean);
    // Takes the last live map: with three live maps the index is 2. The count is tested first so
    // that zero never becomes index -1.
    IParamMap* map = LiveParamMaps() > 0 ? LiveParamMapAt(LiveParamMaps() - 1) : nullptr;
    if (!map) {
        session.host().CloseRollout(ocean);
        return call.fail("the object opened no rollout");
    }
    RolloutImage image;
    // The result is kept in a variable so that the rollout is closed whether or not the capture
    // worked.
    bool captured = CaptureRolloutPage(*map, image, error);
    session.host().CloseRollout(ocean);
    if (!captured) return call.fail(error);

    // The picture is encoded in memory first, then written in one step.
    if (!io::WriteFileAtomically(png, EncodePng(image), error)) return call.fail(error);
    return kExitSuccess;
}

}  // namespace pelagon::tool
