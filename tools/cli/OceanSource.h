// Where a subcommand's ocean comes from: the nine parameter options with keys,
// or one object of a scene file; and the plug-in module that makes it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cli/OptionParser.h"
#include "tools/ocean/OceanSession.h"
#include "tools/ocean/ParameterValues.h"

namespace pelagon::cli {

struct OceanSource {
    ParameterValues values;
    std::vector<ParameterKey> keys;
    std::string scene;  // a scene file instead of the options
    int object = 0;     // which object of the scene
    std::string plugin; // the module; empty: the one beside the program
};

// Reads "NAME@TICKS=VALUE", NAME an animatable parameter's option without
// "--" (keyExample()). Only the four animatable parameters take keys. Nothing
// when it reads, else the error.
std::optional<std::string> parseKey(std::string_view text, ParameterKey& key);
// The key back as text that parseKey reads to the same bits.
std::string describeKey(const ParameterKey& key);
// A key of the first animatable parameter, for messages and usage texts: its
// value 300 at tick 4800.
std::string keyExample();

// --plugin PATH.
void addPluginOption(OptionParser& options, std::string& plugin);
// --key NAME@TICKS=VALUE, repeatable, appending to keys.
void addKeyOption(OptionParser& options, std::vector<ParameterKey>& keys);
// The nine parameter options, --key (repeatable), --scene, --object, --plugin.
void addOceanOptions(OptionParser& options, OceanSource& source);
// After parsing: --scene goes with neither parameter options nor keys, and
// --object only with --scene. Nothing when fine, else the usage error.
std::optional<std::string> checkOceanOptions(const OptionParser& options, const OceanSource& source);

// Opens the session on the source's module and makes its object. Null with a
// one-line error (module, scene file or object) when it cannot.
SimpleObject* makeOcean(OceanSession& session, const OceanSource& source, std::string& error);

// makeOcean, then the object's mesh at t. bytesForGrid gives what the command
// needs in all for a grid of N cells a side (the object and whatever it makes
// from the mesh), checked before the grid is made (MemoryCheck.h). Null with a
// one-line error (module, scene file, object, or a grid that does not fit in
// memory).
const Mesh* evaluateOcean(OceanSession& session, const OceanSource& source, TimeValue t,
                          const std::function<std::uint64_t(int)>& bytesForGrid, std::string& error);

// Options that make the same ocean again, for the comment line of an output.
std::string describeOcean(const OceanSource& source);

// The usage line of --key; the usage lines of addOceanOptions: the parameters,
// then "animation and scenes:" (--key, --scene, --object, --plugin).
std::string keyOptionUsage();
std::string oceanOptionsUsage();

}  // namespace pelagon::cli

// The usage line of --plugin.
#define PELAGON_PLUGIN_OPTION_USAGE                                                          \
    "  --plugin PATH          the plug-in module (default: PELAGON_PLUGIN, else the one\n"   \
    "                         installed beside the program)\n"
