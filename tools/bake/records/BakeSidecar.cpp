/*
 * Builds bake.json and the identity inside it from a BakeSummary. sidecarIdentity() makes the
 * identity, and sidecarText() copies it into the full document, with the residual and motion
 * between its keys and the outputs at the end. identityOf() picks the same keys out of a document
 * read back, so that the two can be compared. The JSON type keeps keys in the order they are first
 * set, so the order of the assignments is the order in the file.
 */
#include "tools/bake/records/BakeSidecar.h"

#include <nlohmann/json.hpp>

#include "tools/bake/job/MapImages.h"
#include "tools/surface/SurfaceFields.h"

namespace pelagon::bake {

using json = nlohmann::ordered_json;

namespace {

// The object as a scene file would hold it, by the scene writer itself.
json oceanRecord(const host::SceneObject& object) {
    host::Scene scene;
    scene.objects.push_back(object);
    json document = json::parse(host::SerializeScene(scene));
    return document["objects"][0];
}

// Must list every key sidecarIdentity() can set: one left out would be lost in identityOf(), and
// an identity read back would then differ from a fresh one.
constexpr const char* kIdentityKeys[] = {"program", "ocean",   "oceanOptions", "grid",
                                         "frames",  "formats", "uv",           "maps"};

json encodingJson(MapKind kind, float scale) {
    surface::PngEncoding e = pngEncoding(kind, scale);
    return json{{"offset", double(e.offset)}, {"range", double(e.range)}};
}

}  // namespace

json sidecarIdentity(const BakeSummary& s) {
    json doc;
    doc["program"] = {{"name", "pelagon"}, {"version", s.version}};
    doc["ocean"] = oceanRecord(s.ocean);
    doc["oceanOptions"] = s.oceanOptions;

    const int n = s.gridCells;
    // With 256 cells a side there are 257 * 257 = 66049 vertices. cellSize is worked out in float
    // and only then widened; computing it in double could change its digits and so the identity.
    doc["grid"] = {{"cells", n},
                   {"vertices", (n + 1) * (n + 1)},
                   {"patchSize", double(surface::kPatchSize)},
                   {"cellSize", double((1.0f / float(n)) * surface::kPatchSize)}};

    json frames;
    const std::vector<BakeFrame>& list = s.selection.frames;
    // An empty selection gives first and last as 0; its count of 0 tells it from a bake of frame 0
    // alone.
    frames["first"] = list.empty() ? 0 : list.front().number;
    frames["last"] = list.empty() ? 0 : list.back().number;
    frames["count"] = list.size();
    frames["fps"] = s.fps;
    frames["loop"] = s.selection.loop;
    if (s.selection.loop) {
        frames["loopTime"] = double(s.loopTime);
        frames["closingTick"] = s.selection.closingTick;
    }
    json ticks = json::array();
    for (const BakeFrame& f : list) ticks.push_back(f.tick);
    frames["ticks"] = ticks;
    doc["frames"] = frames;

    doc["formats"] = describeFormats(s.formats);
    // Written only with OBJ files, so the uv setting makes no difference to the identity of a bake
    // without them; the map options below follow the same rule.
    if (s.formats.objFiles()) doc["uv"] = uvModeName(s.uv);
    if (s.formats.maps()) {
        json maps;
        maps["size"] = {n, n};
        maps["texels"] =
            "texel column i is cell i along X and row j (counted from the file's first row) cell j along Z; texel "
            "(i, j) holds the grid point at (i, j) * cellSize. With texture coordinates as DCCs read an image (u to "
            "the right, v up from the bottom row, the file's first row at the top, repeating), its centre is at "
            "u = (i + 0.5) / N, v = 1 - (j + 0.5) / N, where --uv maps puts vertex (i, j)";
        maps["pluginTextureCoordinates"] =
            "the plug-in mesh's vertex (p, q) has (u, v) = (q / 8, p / 8): u runs along Z and v along X, and a "
            "texture repeats every 8 cells; sample these maps at ((8 * v + 0.5) / N, 1 - (8 * u + 0.5) / N) to use "
            "them with those coordinates";
        json contents;
        for (const MapRow& m : kMaps) contents[m.name] = m.contents;
        maps["contents"] = contents;
        maps["derivatives"] = "central differences over one cell, wrapping across the patch's edges";
        maps["foam"] = {{"threshold", s.foam.threshold},
                        {"gain", s.foam.gain},
                        {"rule", "foam = clamp(gain * (threshold - J), 0, 1), "
                                 "J = (1 + dDx/dx)(1 + dDz/dz) - dDx/dz * dDz/dx"}};
        if (s.formats.exr)
            maps["exr"] = {{"pixel", s.exrPixel == formats::ExrPixel::Half ? "half" : "float"},
                           {"compression", formats::exrCompressionName(s.exrCompression)}};
        if (s.formats.png) {
            json png = {{"bitDepth", 16}, {"decode", surface::kDecodeRule}};
            for (const MapRow& m : kMaps) png[m.name] = encodingJson(m.kind, s.displacementScale);
            maps["png"] = png;
        }
        doc["maps"] = maps;
    }
    return doc;
}

json identityOf(const json& document) {
    json identity;
    for (const char* key : kIdentityKeys) {
        // Absent keys are skipped, and a document that is not an object gives a null identity.
        if (document.is_object() && document.contains(key)) identity[key] = document[key];
    }
    return identity;
}

std::string sidecarText(const BakeSummary& s) {
    const json identity = sidecarIdentity(s);
    json doc;
    doc["format"] = "pelagon-bake";
    doc["formatVersion"] = 1;
    // These five are set in every identity, so they are read directly. uv and maps depend on the
    // formats, which is why the second loop asks first: a const object must not be indexed with an
    // absent key.
    for (const char* key : {"program", "ocean", "oceanOptions", "grid", "frames"}) doc[key] = identity[key];
    // Without a residual the key stays, as null.
    doc["loopResidual"] = s.loopResidual ? json(*s.loopResidual) : json(nullptr);
    doc["motion"] = {{"largestStep", s.motion.largestStep}, {"largestChange", s.motion.largestChange}};
    for (const char* key : {"formats", "uv", "maps"}) {
        if (identity.contains(key)) doc[key] = identity[key];
    }

    doc["hash"] = "sha256";
    json outputs = json::array();
    for (const SidecarOutput& o : s.outputs) {
        json entry = {{"file", o.file}, {"format", o.format}, {"holds", o.holds}};
        if (o.frame) entry["frame"] = *o.frame;
        entry["bytes"] = o.bytes;
        entry["sha256"] = o.sha256;
        outputs.push_back(entry);
    }
    doc["outputs"] = outputs;
    return doc.dump(2) + "\n";
}

}  // namespace pelagon::bake
