// Scene files: the objects of a scene, each as its class and its reference 0, the
// classic parameter block (layout version and every parameter by name with its
// value and keys). JSON; the README documents the format.
//
// Reading checks everything it takes (host/SceneDocument.h bounds the JSON text
// itself: nesting depth, NUL bytes, trailing bytes): a damaged, truncated or
// foreign file, an unknown class or block version, a missing, unknown or
// mistyped parameter, keys whose ticks do not increase all give one line naming
// the file and the place as io/Place.h writes them ("\"scene.json\":
// objects[0].block.parameters.seed.value: expected an integer"). Values outside a rollout's limits are kept as they
// are. Non-finite floats are written as the strings "nan", "inf" and "-inf".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/HeadlessHost.h"
#include "io/Place.h"
#include "sdk/ParamBlock.h"

namespace pelagon::host {

struct SceneParameter {
    std::string name;
    ParamType type = TYPE_FLOAT;
    float floatValue = 0.0f;  // TYPE_FLOAT: the value when unkeyed
    int intValue = 0;         // TYPE_INT
    std::vector<ParamKey> keys;
};

struct SceneObject {
    Class_ID classId;
    std::string className;
    DWORD blockVersion = 0;
    std::vector<SceneParameter> parameters;  // in block index order
};

struct Scene {
    std::vector<SceneObject> objects;
};

constexpr const char* kSceneFormat = "pelagon-scene";
constexpr int kSceneFormatVersion = 1;

// Text <-> scene. source names the text in errors (usually the file name).
std::string SerializeScene(const Scene& scene);
bool ParseScene(const std::string& text, const std::string& source, Scene& scene, std::string& error);

// Files; saving is atomic (a failed save leaves the old file). Loading takes a
// regular file of at most kMaxSceneBytes only: a folder, FIFO, device or socket
// is refused before it is opened.
constexpr std::size_t kMaxSceneBytes = std::size_t{64} << 20;
bool SaveScene(const std::string& path, const Scene& scene, std::string& error);
bool LoadScene(const std::string& path, Scene& scene, std::string& error);

// An object as a scene record: its class and its block at this moment.
bool CaptureObject(SimpleObject* object, SceneObject& record, std::string& error);
// Creates the record's object through the host and writes its block: constants
// with SetValue, keys with SetKey. Every parameter is checked first (a known
// name, its type, keys only on an animatable float and at increasing ticks, none
// given twice, none missing), and nothing is written unless all of them fit.
// Null with an error naming the object's place (where, the object in its file:
// objects[0]) and the parameter's within it when the class is not loaded, the
// block version differs, or a parameter does not fit the object's block.
SimpleObject* InstantiateObject(HeadlessHost& host, const SceneObject& record, const io::Place& where,
                                std::string& error);

}  // namespace pelagon::host
