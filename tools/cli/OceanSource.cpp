#include "tools/cli/OceanSource.h"

#include "io/Place.h"
#include "tools/cli/MemoryCheck.h"
#include "tools/cli/ParameterOptions.h"
#include "tools/cli/UsageText.h"

namespace pelagon::cli {

void addPluginOption(OptionParser& options, std::string& plugin) { options.text("--plugin", plugin); }

void addKeyOption(OptionParser& options, std::vector<ParameterKey>& keys) {
    options.value(
        "--key",
        [&keys](std::string_view text) -> std::optional<std::string> {
            ParameterKey key;
            if (std::optional<std::string> error = parseKey(text, key)) return error;
            // In any order (the block sorts them by tick), but one per parameter
            // and tick: the block would keep the last without a word.
            for (const ParameterKey& k : keys) {
                if (k.index == key.index && k.tick == key.tick) {
                    const std::string name = describeKey(key).substr(0, describeKey(key).find('@'));
                    return "two keys of " + name + " at tick " + std::to_string(key.tick) + ": " +
                           quote(describeKey(k)) + " and " + quote(text);
                }
            }
            keys.push_back(key);
            return std::nullopt;
        },
        OptionParser::Repeat::Many);
}

void addOceanOptions(OptionParser& options, OceanSource& source) {
    addParameterOptions(options, source.values);
    addKeyOption(options, source.keys);
    options.text("--scene", source.scene);
    options.integer("--object", source.object, 0, 1 << 30);
    addPluginOption(options, source.plugin);
}

std::optional<std::string> checkOceanOptions(const OptionParser& options, const OceanSource& source) {
    if (!source.scene.empty()) {
        for (const OceanParameter& p : kOceanParameters) {
            if (options.given(parameterOption(p)))
                return parameterOption(p) + ": not with --scene (the scene holds the parameters)";
        }
        if (options.given("--key")) return "--key: not with --scene (the scene holds the keys)";
    } else if (options.given("--object")) {
        return "--object: only with --scene";
    }
    return std::nullopt;
}

SimpleObject* makeOcean(OceanSession& session, const OceanSource& source, std::string& error) {
    if (!session.open(source.plugin, error)) return nullptr;
    if (source.scene.empty()) return session.create(source.values, source.keys, error);
    host::Scene scene;
    if (!host::LoadScene(source.scene, scene, error)) return nullptr;
    const io::Place file(source.scene);
    if (static_cast<std::size_t>(source.object) >= scene.objects.size()) {
        error = file.message("has " + std::to_string(scene.objects.size()) + " object(s); there is no object " +
                             std::to_string(source.object));
        return nullptr;
    }
    return session.create(scene.objects[static_cast<std::size_t>(source.object)],
                          file.member("objects").element(static_cast<std::size_t>(source.object)), error);
}

const Mesh* evaluateOcean(OceanSession& session, const OceanSource& source, TimeValue t,
                          const std::function<std::uint64_t(int)>& bytesForGrid, std::string& error) {
    SimpleObject* ocean = makeOcean(session, source, error);
    if (!ocean) return nullptr;
    const int n = OceanSession::gridSize(ocean, t);
    if (std::optional<std::string> refused = checkGridMemory(n, bytesForGrid(n))) {
        error = *refused;
        return nullptr;
    }
    return session.evaluate(ocean, t, error);
}

std::string describeOcean(const OceanSource& source) {
    if (!source.scene.empty()) return "--scene " + quote(source.scene) + " --object " + std::to_string(source.object);
    std::string text = describeParameters(source.values);
    for (const ParameterKey& k : source.keys) text += " --key " + describeKey(k);
    return text;
}

std::string keyOptionUsage() {
    std::string names;
    for (const OceanParameter& p : kOceanParameters) {
        if (p.animatable) names += (names.empty() ? "" : ", ") + std::string(p.option);
    }
    return usageLine("--key NAME@TICKS=VALUE", "a key of an animatable parameter (" + names + "), e.g. " +
                                                   keyExample() + "; repeatable, in any order (sorted by tick), one per parameter and tick; values between keys interpolate linearly");
}

std::string oceanOptionsUsage() {
    return parameterOptionsUsage() + "\nanimation and scenes:\n" + keyOptionUsage() +
           "  --scene FILE           take the ocean from a scene file instead of the options\n"
           "  --object N             which object of the scene (default 0)\n" PELAGON_PLUGIN_OPTION_USAGE;
}

}  // namespace pelagon::cli
