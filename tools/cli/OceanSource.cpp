/*
 * Takes an ocean from command-line options to a mesh. addOceanOptions ties the options to an
 * OceanSource, checkOceanOptions rejects combinations that conflict once parsing is done, and
 * makeOcean builds the object either from values and keys or from a scene file. evaluateOcean adds
 * a memory check between building and evaluating. The options write into the source by reference,
 * so it must outlive the parsing.
 */
#include "tools/cli/OceanSource.h"

#include "io/Place.h"
#include "tools/cli/Numbers.h"
#include "tools/cli/ParameterOptions.h"
#include "tools/cli/UsageText.h"
#include "tools/formats/FloatText.h"
#include "tools/ocean/MemoryCheck.h"

namespace pelagon::cli {

namespace {

// The name must match in full; an abbreviation counts as unknown and gives null.
const OceanParameter* parameterNamed(std::string_view option) {
    for (const OceanParameter& p : kOceanParameters) {
        if (option == p.option) return &p;
    }
    return nullptr;
}

// The animatable parameters' options: "a, b, c or d".
std::string animatableNames() {
    std::vector<const char*> names;
    for (const OceanParameter& p : kOceanParameters) {
        if (p.animatable) names.push_back(p.option);
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

}  // namespace

std::optional<std::string> parseKey(std::string_view text, ParameterKey& key) {
    std::size_t at = text.find('@');
    // An "=" before the "@" belongs to the name: "a=b@5=1" splits into "a=b", "5" and "1", and is
    // then refused as an unknown parameter instead of a malformed key.
    std::size_t eq = text.find('=', at == std::string_view::npos ? 0 : at);
    if (at == std::string_view::npos || eq == std::string_view::npos) {
        return "expected NAME@TICKS=VALUE, e.g. " + keyExample() + ", got " + quote(text);
    }
    std::string_view name = text.substr(0, at);
    const OceanParameter* which = parameterNamed(name);
    if (!which || !which->animatable) {
        return (which ? quote(name) + " is not animatable" : "unknown parameter " + quote(name)) + "; keys go on " +
               animatableNames();
    }
    // An empty tick, as in "x@=1", reaches parseInteger as empty text and is refused there. The
    // bounds are those of a signed 32-bit integer.
    std::optional<long long> tick = parseInteger(text.substr(at + 1, eq - at - 1), -2147483648LL, 2147483647LL);
    if (!tick) return "expected a tick from -2147483648 to 2147483647 in " + quote(text);
    // Everything after the "=" must be the number, so a second "=" or a trailing space is refused.
    std::optional<float> value = parseFloat(text.substr(eq + 1));
    if (!value) return "expected a finite number after \"=\" in " + quote(text);
    key.index = which->index;
    key.tick = static_cast<TimeValue>(*tick);
    key.value = *value;
    return std::nullopt;
}

std::string keyExample() {
    for (const OceanParameter& p : kOceanParameters) {
        if (p.animatable) return std::string(p.option) + "@4800=300";
    }
    return {};
}

std::string describeKey(const ParameterKey& key) {
    for (const OceanParameter& p : kOceanParameters) {
        // The result has the form that parseKey reads, with the tick and value written anew
        // instead of copied from the user's text.
        if (p.index == key.index && p.animatable)
            return std::string(p.option) + "@" + std::to_string(key.tick) + "=" + formats::formatShortest(key.value);
    }
    return {};
}

void addPluginOption(OptionParser& options, std::string& plugin) { options.text("--plugin", plugin); }

void addKeyOption(OptionParser& options, std::vector<ParameterKey>& keys) {
    // The callback keeps a reference to keys, and returning a text from it reports an error to the
    // parser.
    options.value(
        "--key",
        [&keys](std::string_view text) -> std::optional<std::string> {
            ParameterKey key;
            if (std::optional<std::string> error = parseKey(text, key)) return error;
            // In any order (the block sorts them by tick), but one per parameter
            // and tick: the block would keep the last without a word.
            for (const ParameterKey& k : keys) {
                // Compares the parsed numbers, not the text, so ticks given as 100 and +100 count
                // as the same.
                if (k.index == key.index && k.tick == key.tick) {
                    // describeKey starts with the option name, so cutting at the "@" yields the
                    // name alone.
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
    // A coarse bound only; whether the scene has such an object is known once makeOcean has loaded
    // it.
    options.integer("--object", source.object, 0, 1 << 30);
    addPluginOption(options, source.plugin);
}

std::optional<std::string> checkOceanOptions(const OptionParser& options, const OceanSource& source) {
    if (!source.scene.empty()) {
        for (const OceanParameter& p : kOceanParameters) {
            // Asks whether the option was given, not whether its value changed, so a parameter
            // spelled out with its default value is refused too. It therefore needs a parser that
            // has already run.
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
    // The session is opened first for both kinds of source, so a plug-in that fails to load is
    // reported before the scene file is read.
    if (!session.open(source.plugin, error)) return nullptr;
    if (source.scene.empty()) return session.create(source.values, source.keys, error);
    host::Scene scene;
    if (!host::LoadScene(source.scene, scene, error)) return nullptr;
    const io::Place file(source.scene);
    // Objects count from zero: a scene with two accepts 0 and 1, and 2 is refused.
    if (static_cast<std::size_t>(source.object) >= scene.objects.size()) {
        error = file.message("has " + std::to_string(scene.objects.size()) + " object(s); there is no object " +
                             std::to_string(source.object));
        return nullptr;
    }
    // The second argument gives the record's place in the file, down to the element of "objects",
    // for use in error messages.
    return session.create(scene.objects[static_cast<std::size_t>(source.object)],
                          file.member("objects").element(static_cast<std::size_t>(source.object)), error);
}

const Mesh* evaluateOcean(OceanSession& session, const OceanSource& source, TimeValue t,
                          const std::function<std::uint64_t(int)>& bytesForGrid, std::string& error) {
    SimpleObject* ocean = makeOcean(session, source, error);
    if (!ocean) return nullptr;
    // The grid is sized at the same time t that is evaluated, since the size is read from the
    // parameters at that time.
    const int n = OceanSession::gridSize(ocean, t);
    // This has to precede evaluate: a grid that is too large should be refused with a message
    // before its surface is allocated. bytesForGrid receives the cells per side, so each caller
    // can count its own buffers on top of the ocean's. A refused ocean still belongs to the
    // session.
    if (std::optional<std::string> refused = checkGridMemory(n, bytesForGrid(n))) {
        error = *refused;
        return nullptr;
    }
    return session.evaluate(ocean, t, error);
}

std::string describeOcean(const OceanSource& source) {
    // Parameters and keys are left out here because checkOceanOptions does not allow them beside a
    // scene. The plug-in path appears in neither form.
    if (!source.scene.empty()) return "--scene " + quote(source.scene) + " --object " + std::to_string(source.object);
    std::string text = describeParameters(source.values);
    for (const ParameterKey& k : source.keys) text += " --key " + describeKey(k);
    return text;
}

std::string keyOptionUsage() {
    std::string names;
    // The names come from the parameter table, so a parameter made animatable there shows up in
    // the usage text by itself.
    for (const OceanParameter& p : kOceanParameters) {
        if (p.animatable) names += (names.empty() ? "" : ", ") + std::string(p.option);
    }
    return usageLine("--key NAME@TICKS=VALUE", "a key of an animatable parameter (" + names + "), e.g. " +
                                                   keyExample() + "; repeatable, in any order (sorted by tick), one per parameter and tick; values between keys interpolate linearly");
}

std::string oceanOptionsUsage() {
    // The macro at the end is joined to the literals before it by the compiler, so it must expand
    // to a string literal.
    return parameterOptionsUsage() + "\nanimation and scenes:\n" + keyOptionUsage() +
           "  --scene FILE           take the ocean from a scene file instead of the options\n"
           "  --object N             which object of the scene (default 0)\n" PELAGON_PLUGIN_OPTION_USAGE;
}

}  // namespace pelagon::cli
