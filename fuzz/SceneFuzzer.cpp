// Scene files as they arrive: any bytes through ParseScene, and every object it
// accepts through InstantiateObject into a host with the plug-in loaded, then
// evaluated. Promises checked:
//   - a refused file or object gets one line that names the file, and a short
//     one: text from the file is quoted by its start only;
//   - an object the loader makes evaluates to the mesh of its grid;
//   - an object saved again and read back has the same parameters and keys.
// Grids above 2^6 are lowered to 2^6 after loading, so each input stays quick.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "MeshChecks.h"
#include "host/Scene.h"
#include "io/Place.h"

using namespace pelagon;
using namespace pelagon::fuzz;

namespace {

constexpr int kGridSubs = 7;
constexpr int kMaxFuzzGridSubs = 6;
constexpr std::size_t kMaxObjects = 4;
// The longest place: every level of the deepest document named by a cut name.
constexpr std::size_t kMaxErrorBytes = 16384;

bool sameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);  // saved as "nan"
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// What the loader made, saved and read back, against what it was made from.
void requireRoundTrip(SimpleObject* object, const host::SceneObject& loaded) {
    host::SceneObject captured;
    std::string error;
    require(host::CaptureObject(object, captured, error), "capture", error);
    host::Scene scene;
    scene.objects.push_back(captured);
    host::Scene again;
    require(host::ParseScene(host::SerializeScene(scene), "again.json", again, error), "saved scene reads back",
            error);
    require(again.objects.size() == 1, "one object back");
    const host::SceneObject& back = again.objects[0];
    require(back.classId == loaded.classId && back.blockVersion == loaded.blockVersion, "class and version back");
    require(back.parameters.size() == loaded.parameters.size(), "parameter count back");
    for (const host::SceneParameter& p : loaded.parameters) {
        const host::SceneParameter* q = nullptr;
        for (const host::SceneParameter& candidate : back.parameters) {
            if (candidate.name == p.name) q = &candidate;
        }
        require(q != nullptr && q->type == p.type, "parameter back", p.name);
        if (p.type == TYPE_INT) {
            require(q->intValue == p.intValue, "integer back", p.name);
            continue;
        }
        if (p.keys.empty()) {
            require(q->keys.empty() && sameFloat(q->floatValue, p.floatValue), "constant back", p.name);
            continue;
        }
        // Keys come back in time order, whatever order the file gave them in.
        require(q->keys.size() == p.keys.size(), "key count back", p.name);
        for (const ParamKey& k : p.keys) {
            bool found = false;
            for (const ParamKey& m : q->keys) found = found || (m.time == k.time && sameFloat(m.value, k.value));
            require(found, "key back", p.name + " @" + std::to_string(k.time));
        }
        for (std::size_t i = 1; i < q->keys.size(); ++i) {
            require(q->keys[i - 1].time < q->keys[i].time, "keys in time order", p.name);
        }
    }
}

void evaluate(SimpleObject* object, TimeValue t) {
    Mesh* mesh = Host().Evaluate(object, t);
    require(mesh == &object->mesh, "the object's own mesh");
    int gridSubs = 0;
    Interval valid = FOREVER;
    object->pblock->GetValue(kGridSubs, t, gridSubs, valid);
    const int n = 1 << (gridSubs < 1 ? 1 : gridSubs);
    requireGridMesh(*mesh, n);
    require(object->ivalid == Interval(t, t), "valid for the instant");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Host();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    host::Scene scene;
    std::string error;
    if (!host::ParseScene(text, "fuzz.json", scene, error)) {
        require(isOneLine(error), "one-line error", error);
        require(error.rfind("\"fuzz.json\": ", 0) == 0, "the error names the file", error);
        require(error.size() <= kMaxErrorBytes, "a short error", error.substr(0, 400));
        return 0;
    }
    for (std::size_t i = 0; i < scene.objects.size() && i < kMaxObjects; ++i) {
        const host::SceneObject& record = scene.objects[i];
        const io::Place where = io::Place("fuzz.json").member("objects").element(i);
        SimpleObject* object = host::InstantiateObject(Host(), record, where, error);
        if (!object) {
            require(isOneLine(error), "one-line error", error);
            require(error.rfind("\"fuzz.json\": objects[" + std::to_string(i) + "]", 0) == 0,
                    "the error names the object", error);
            continue;
        }
        require(object->pblock != nullptr, "a loaded object has its block");
        requireRoundTrip(object, record);

        int gridSubs = 0;
        Interval valid = FOREVER;
        object->pblock->GetValue(kGridSubs, 0, gridSubs, valid);
        if (gridSubs > kMaxFuzzGridSubs) object->pblock->SetValue(kGridSubs, 0, kMaxFuzzGridSubs);
        evaluate(object, 0);
        int extra = 0;
        for (const host::SceneParameter& p : record.parameters) {
            for (const ParamKey& k : p.keys) {
                if (extra++ < 3) evaluate(object, k.time);
            }
        }
        evaluate(object, TIME_PosInfinity);
        Host().Delete(object);
    }
    return 0;
}
