// The JSON text of a scene file as a document, read with bounds a hostile file
// cannot push past: nesting at most kMaxSceneDepth levels deep (counted from
// the top-level value), no NUL byte anywhere, nothing but white space after the
// top-level value, and keys repeated within one object found while reading. Time
// and memory grow linearly with the text.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace pelagon::host {

// Objects keep the order of the file (parameters in block order when saved).
using SceneJson = nlohmann::ordered_json;

// A scene nests 8 levels deep (the top level, objects, an object, its block, its
// parameters, a parameter, its keys, a key).
constexpr std::size_t kMaxSceneDepth = 64;

// Reads text into doc. False with error set to one line that names source and
// the place (io/Place.h): the line and column of a syntax error, a NUL byte or
// a value nested too deep, or the path of the first key given twice
// ("\"scene.json\": objects[0].block.parameters.seed: given twice").
bool ParseSceneDocument(const std::string& text, const std::string& source, SceneJson& doc, std::string& error);

// The offset of the bracket of JSON text that opens level depth + 1 (brackets
// inside strings not counted), or text.size() when it nests no deeper. The
// bake's records are checked with it too, before they are parsed.
std::size_t OffsetBeyondDepth(const std::string& text, std::size_t depth);

}  // namespace pelagon::host
