/*
 * Carries a parameter set or a scene record all the way to a mesh. open() loads the module and
 * keeps its class descriptor, which create() from values needs, so open() has to succeed first.
 * Both create() overloads enter their object in objects_, the session's list of what it must
 * delete, and evaluate() hands back a mesh or an error naming the grid size.
 */
#include "tools/ocean/OceanSession.h"

#include <cstdio>

#include "tools/ocean/MemoryCheck.h"

namespace pelagon::cli {

namespace {

// The ocean class the module registers.
const Class_ID kOceanClass(0xB847A421, 0xA474B204);

}  // namespace

OceanSession::OceanSession() : host_(new host::HeadlessHost()) {}

// The host is released last because the objects are deleted through it and their class comes from
// the module it loaded.
OceanSession::~OceanSession() {
    for (SimpleObject* o : objects_) host_->Delete(o);
    objects_.clear();
    host_.reset();
}

bool OceanSession::open(const std::string& pluginPath, std::string& error) {
    std::string path = pluginPath.empty() ? host::DefaultPluginPath() : pluginPath;
    if (!host_->LoadPlugin(path, error)) return false;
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
        // An object without a block is not in objects_ yet, so the destructor would never reach
        // it; it is deleted here.
        if (object) host_->Delete(object);
        error = "the plug-in could not create an ocean object (out of memory)";
        return nullptr;
    }
    objects_.push_back(object);
    IParamBlock* block = object->pblock;
    writeParameters(v, block);
    if (!keys.empty()) {
        // Animating is switched off again before returning, so that the next object's plain values
        // are not written as keys.
        AnimateOn();
        for (const ParameterKey& k : keys) block->SetValue(k.index, k.tick, k.value);
        AnimateOff();
    }
    return object;
}

SimpleObject* OceanSession::create(const host::SceneObject& record, const io::Place& where, std::string& error) {
    SimpleObject* object = host::InstantiateObject(*host_, record, where, error);
    if (object) objects_.push_back(object);
    return object;
}

const Mesh* OceanSession::evaluate(SimpleObject* object, TimeValue t, std::string& error) {
    const Mesh* mesh = host_->Evaluate(object, t);
    // The object leaves an empty mesh when its surface could not be allocated.
    if (mesh && mesh->getNumVerts() > 0) return mesh;
    error = gridDoesNotFit(gridSize(object, t));
    return nullptr;
}

int OceanSession::gridSize(SimpleObject* object, TimeValue t) {
    int subs = object->pblock ? readParameters(object->pblock, t).gridSubs : ParameterValues().gridSubs;
    // The block may hold any integer, so the clamp also keeps the shift in range: 7 gives 128, 20
    // is taken as 14 and gives 16384.
    subs = subs < kMinGridSubs ? kMinGridSubs : (subs > kMaxGridSubs ? kMaxGridSubs : subs);
    return 1 << subs;
}

}  // namespace pelagon::cli
