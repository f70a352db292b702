/*
 * Loads one plug-in module into a headless host and prints what the loaded module reports about
 * itself. Options are parsed first, so a bad command line ends the run before any module is
 * touched. The report is gathered in one string and written only after the last class has been
 * read, so a failed load puts no partial listing on the output.
 */
#include "tools/pelagon/InfoCommand.h"

#include <cstdio>
#include <string>

#include "host/HeadlessHost.h"
#include "tools/cli/OceanSource.h"

namespace pelagon::tool {

using namespace pelagon::cli;

const char* const infoSummary = "show what the host reads from the plug-in module";

const char* const infoUsage =
    "usage: pelagon info [--plugin PATH]\n"
    "\n"
    "Loads the plug-in module as the host does and prints its description, its\n"
    "version word decoded, and each class with its name, category and class ID.\n"
    "\n"
    PELAGON_PLUGIN_OPTION_USAGE
    "\n"
    "exit status: 0 shown, 1 the module could not be loaded, 2 bad options\n";

namespace {
// Keeps a null pointer apart from an empty string: null gives (none) without quotes, an empty
// string gives a bare pair of quotes.
std::string text(const char* s) { return s ? "\"" + std::string(s) + "\"" : "(none)"; }
}  // namespace

int runInfo(Invocation& call) {
    std::string plugin;
    OptionParser options;
    addPluginOption(options, plugin);
    if (std::optional<int> done = call.parse(options)) return *done;
    host::HeadlessHost host;
    std::string path = plugin.empty() ? host::DefaultPluginPath() : plugin;
    std::string error;
    // front() is taken only after a successful load, as an empty module list has no first element.
    if (!host.LoadPlugin(path, error)) return call.fail(error);
    const host::PluginModule& module = *host.Modules().front();

    char line[256];
    std::string out = "module:      " + module.Path() + "\n";
    // Each string load reuses the module's one buffer: copy before the next.
    out += "description: " + text(module.Description()) + "\n";
    ULONG word = module.Version();
    host::LibVersionWord v = host::DecodeLibVersion(word);
    std::snprintf(line, sizeof line, "version:     0x%08lX (host release %u, API %u, SDK revision %u)\n",
                  static_cast<unsigned long>(word), v.release, v.api, v.revision);
    out += line;
    int n = module.NumberClasses();
    out += "classes:     " + std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i) {
        ClassDesc* d = module.ClassDescAt(i);
        // A missing descriptor still takes a row, so the printed numbers stay the indexes passed
        // to ClassDescAt.
        if (!d) {
            out += "  class " + std::to_string(i) + ": (no descriptor)\n";
            continue;
        }
        std::string name = text(d->ClassName());
        std::string category = text(d->Category());
        // Only fixed-size fields go through the bounded buffer; names of unknown length are
        // appended as strings. This piece carries the row's newline and so must come last.
        std::snprintf(line, sizeof line, "class ID 0x%08X 0x%08X, super-class 0x%X, %s\n",
                      static_cast<unsigned>(d->ClassID().PartA()), static_cast<unsigned>(d->ClassID().PartB()),
                      static_cast<unsigned>(d->SuperClassID()), d->IsPublic() ? "public" : "not public");
        out += "  class " + std::to_string(i) + ": " + name + ", category " + category + ", internal name " +
               text(d->InternalName()) + ", " + line;
    }
    std::fputs(out.c_str(), call.out);
    return kExitSuccess;
}

}  // namespace pelagon::tool
