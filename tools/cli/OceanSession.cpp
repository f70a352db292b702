/*
 * Runs the ocean plug-in inside a headless host: open loads the module and finds its class, create
 * makes objects, and evaluate turns one into a mesh at a given time. Creating from parameter
 * values needs a successful open first, because that is what sets desc_. Every object handed out
 * is also kept in objects_, and the session deletes them all at its end. The key functions
 * translate between the NAME@TICKS=VALUE text and a ParameterKey.
 */
#include "tools/cli/OceanSession.h"

#include "tools/cli/MemoryCheck.h"

#include <cstdio>

#include "tools/cli/Numbers.h"
#include "tools/cli/OptionParser.h"

namespace pelagon::cli {

namespace {

// The ocean class the module registers.
const Class_ID kOceanClass(0xB847A421, 0xA474B204);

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
    // The "=" is looked for from the "@" onwards. In "x@4800=300", at is 1 and eq is 6, so the
    // tick is the four characters between them and the value is the rest.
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
    std::optional<long long> tick = parseInteger(text.substr(at + 1, eq - at - 1), -2147483648LL, 2147483647LL);
    if (!tick) return "expected a tick from -2147483648 to 2147483647 in " + quote(text);
    std::optional<float> value = parseFloat(text.substr(eq + 1));
    if (!value) return "expected a finite number after \"=\" in " + quote(text);
    // The key is written only once all three parts have passed, so a failed parse leaves the
    // caller's key untouched.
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
        // An index that belongs to no animatable parameter falls through to the empty string.
        if (p.index == key.index && p.animatable)
            return std::string(p.option) + "@" + std::to_string(key.tick) + "=" + formatShortest(key.value);
    }
    return {};
}

OceanSession::OceanSession() : host_(new host::HeadlessHost()) {}

OceanSession::~OceanSession() {
    // Objects are deleted through the host, so this must come before the host itself is released.
    for (SimpleObject* o : objects_) host_->Delete(o);
    objects_.clear();
    host_.reset();
}

bool OceanSession::open(const std::string& pluginPath, std::string& error) {
    std::string path = pluginPath.empty() ? host::DefaultPluginPath() : pluginPath;
    if (!host_->LoadPlugin(path, error)) return false;
    // Both create from values and its CreateObject call depend on this descriptor; it stays null
    // when the module lacks the class.
    desc_ = host_->FindClass(kOceanClass);
    if (!desc_) {
        error = path + ": the module has no ocean class";
        return false;
    }
    return true;
}

SimpleObject* OceanSession::create(const ParameterValues& v, const std::vector<ParameterKey>& keys,
                                   std::string& error) {
    SimpleObject* object = host_->CreateObject(desc_);
    if (!object || !object->pblock) {
        // An object without a parameter block is not yet in objects_, so it has to be deleted here
        // or nobody would.
        if (object) host_->Delete(object);
        error = "the plug-in could not create an ocean object (out of memory)";
        return nullptr;
    }
    // From here on the session owns the object, and callers must not delete it.
    objects_.push_back(object);
    IParamBlock* block = object->pblock;
    // The plain values go in before the keys and outside the animate mode. Only the keys are
    // written between AnimateOn and AnimateOff, and the mode must be switched off again so that
    // the next create writes its plain values in the same state.
    writeParameters(v, block);
    if (!keys.empty()) {
        AnimateOn();
        for (const ParameterKey& k : keys) block->SetValue(k.index, k.tick, k.value);
        AnimateOff();
    }
    return object;
}

SimpleObject* OceanSession::create(const host::SceneObject& record, const io::Place& where, std::string& error) {
    // This way takes the class from the record and does not use desc_. On failure, error is
    // whatever InstantiateObject wrote.
    SimpleObject* object = host::InstantiateObject(*host_, record, where, error);
    if (object) objects_.push_back(object);
    return object;
}

const Mesh* OceanSession::evaluate(SimpleObject* object, TimeValue t, std::string& error) {
    const Mesh* mesh = host_->Evaluate(object, t);
    // The object leaves an empty mesh when its surface could not be allocated.
    if (mesh && mesh->getNumVerts() > 0) return mesh;
    // A null mesh and one without vertices are both reported as a grid that does not fit, with the
    // size worked out for the same time t.
    error = gridDoesNotFit(gridSize(object, t));
    return nullptr;
}

int OceanSession::gridSize(SimpleObject* object, TimeValue t) {
    int subs = object->pblock ? readParameters(object->pblock, t).gridSubs : ParameterValues().gridSubs;
    // Out-of-range subdivisions are clamped, not refused. The side is a power of two: 10
    // subdivisions give 1024 cells.
    subs = subs < kMinGridSubs ? kMinGridSubs : (subs > kMaxGridSubs ? kMaxGridSubs : subs);
    return 1 << subs;
}

}  // namespace pelagon::cli
