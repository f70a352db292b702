// How a subcommand gets its ocean: a headless host with the plug-in module
// loaded, objects made through the module's class descriptor, parameters written
// into their blocks as a script would write them, and meshes through the host's
// evaluation. This is the one place of the program that knows how a mesh is made.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "host/HeadlessHost.h"
#include "host/Scene.h"
#include "io/Place.h"
#include "sdk/Mesh.h"
#include "tools/ocean/ParameterValues.h"

namespace pelagon::cli {

// One key of an animated parameter: block index, host time, value.
struct ParameterKey {
    int index = 0;
    TimeValue tick = 0;
    float value = 0.0f;
};

class OceanSession {
public:
    OceanSession();
    // Deletes the objects it made, then unloads the module.
    ~OceanSession();
    OceanSession(const OceanSession&) = delete;
    OceanSession& operator=(const OceanSession&) = delete;

    // Loads the plug-in module at pluginPath, or when it is empty the one beside
    // the program (PELAGON_PLUGIN overrides). False with a one-line error.
    bool open(const std::string& pluginPath, std::string& error);

    host::HeadlessHost& host() { return *host_; }
    ClassDesc* oceanClass() const { return desc_; }

    // A new ocean object: the values written at time 0 in block index order with
    // SetValue, then each key with SetValue at its time while animating.
    SimpleObject* create(const ParameterValues& values, const std::vector<ParameterKey>& keys,
                         std::string& error);
    // A scene's object; where is its place in its file, for errors.
    SimpleObject* create(const host::SceneObject& record, const io::Place& where, std::string& error);

    // The object's mesh at t through the host's evaluation; null when the surface
    // does not fit in memory (the mesh is then empty), with error saying so:
    // "the grid (N x N) does not fit in memory".
    const Mesh* evaluate(SimpleObject* object, TimeValue t, std::string& error);
    // N of the object's grid at t, as the object reads it from its block.
    static int gridSize(SimpleObject* object, TimeValue t);

private:
    std::unique_ptr<host::HeadlessHost> host_;
    ClassDesc* desc_ = nullptr;
    std::vector<SimpleObject*> objects_;
};

}  // namespace pelagon::cli
