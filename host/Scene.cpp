/*
 * Turns scenes into JSON text and back, and moves single objects between live plug-in instances
 * and plain records. Saving runs CaptureObject, then SerializeScene, then an atomic file write;
 * loading runs LoadScene, ParseScene and the Reader's checks, then InstantiateObject for each
 * record. The text stage checks form and ranges without knowing any plug-in, while
 * InstantiateObject checks a record against the parameter block of the object it creates. Failures
 * come back as a false or null result with a message in error. The plug-in that defines a class
 * must be loaded in the host before its records are instantiated.
 */
#include "host/Scene.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <system_error>
#include <vector>

#include "host/SceneDocument.h"
#include "io/AtomicFile.h"
#include "io/FileKind.h"
#include "io/FileNames.h"
#include "io/MessageText.h"
#include "io/Place.h"

namespace pelagon::host {

using json = SceneJson;

namespace {

// Always eight digits, so the word 0x2A is written as "0x0000002A". Reader::word reads this form
// back.
std::string hexWord(DWORD w) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(w));
    return text;
}

// Keys are listed by strictly increasing tick, as the block holds them. A file
// that lists them otherwise is refused rather than sorted: its order is a fault
// of whatever wrote it, and sorting would hide which key was meant.
std::string keysOutOfOrder(const ParamKey& before, const ParamKey& key) {
    return "key times must increase (tick " + std::to_string(key.time) + " after tick " + std::to_string(before.time) +
           ")";
}

// JSON has no notation for NaN or infinity, so these become strings that Reader::number
// recognises. Finite values widen to double without loss, which is why 0.1f appears as
// 0.10000000149011612 and reads back as the same float.
json floatJson(float v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return static_cast<double>(v);
}

// Reads the document with nothing but checks; every failure names its place.
class Reader {
public:
    // The Reader holds a reference to the caller's error string, which must outlive it.
    explicit Reader(std::string& error) : error_(error) {}

    // Always returns false, so a check can report and leave in one statement. A later call
    // overwrites the message of an earlier one.
    bool fail(const io::Place& where, const std::string& what) {
        error_ = where.message(what);
        return false;
    }

    // The pointer returned points into object, so it is valid only while that document lives
    // unchanged. Null means the error is already set and the caller need only return.
    const json* member(const json& object, const char* key, const io::Place& where) {
        auto it = object.find(key);
        if (it == object.end()) {
            fail(where, std::string("missing \"") + key + "\"");
            return nullptr;
        }
        return &*it;
    }

    bool word(const json& j, const io::Place& where, DWORD& out) {
        if (j.is_string()) {
            const std::string& s = j.get_ref<const std::string&>();
            char* end = nullptr;
            unsigned long long v = std::strtoull(s.c_str(), &end, 16);
            // strtoull accepts more than this format does, such as digits without a prefix, so the
            // prefix is tested separately. The end test refuses trailing characters ("0x12G" stops
            // at G), the length test refuses a bare "0x", and the last test refuses a ninth
            // significant digit, as in "0x1FFFFFFFF".
            if (s.size() > 2 && (s[0] == '0') && (s[1] == 'x' || s[1] == 'X') && end && *end == '\0' &&
                v <= 0xFFFFFFFFull) {
                out = static_cast<DWORD>(v);
                return true;
            }
        }
        return fail(where, "expected a 32-bit hexadecimal word such as \"0xB847A421\"");
    }

    // The bounds are inclusive. high must not be negative and must be below the largest long long,
    // because it is cast to unsigned and high + 1 is formed from it.
    bool integer(const json& j, const io::Place& where, long long low, long long high, long long& out) {
        if (j.is_number_integer()) {
            // An unsigned value above high is replaced by high + 1, which then fails the range
            // test. Converted directly, 18446744073709551615 would turn into -1 and pass wherever
            // -1 is allowed.
            long long v = j.is_number_unsigned() && j.get<unsigned long long>() > static_cast<unsigned long long>(high)
                              ? high + 1
                              : j.get<long long>();
            if (v >= low && v <= high) {
                out = v;
                return true;
            }
            return fail(where, "integer out of range " + std::to_string(low) + " to " + std::to_string(high));
        }
        // A number written with a fraction or exponent, such as 1.0, is not stored as an integer
        // and ends here.
        return fail(where, "expected an integer");
    }

    bool number(const json& j, const io::Place& where, float& out) {
        if (j.is_number()) {
            double v = j.get<double>();
            // The range is tested while the value is still a double, since converting a finite
            // double beyond the float range is undefined. For example 1e39 is refused, the largest
            // float being about 3.4e38.
            if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()) && std::isfinite(v)) {
                return fail(where, "number out of single-precision range");
            }
            out = static_cast<float>(v);
            return true;
        }
        if (j.is_string()) {
            const std::string& s = j.get_ref<const std::string&>();
            if (s == "nan") { out = std::numeric_limits<float>::quiet_NaN(); return true; }
            if (s == "inf") { out = std::numeric_limits<float>::infinity(); return true; }
            if (s == "-inf") { out = -std::numeric_limits<float>::infinity(); return true; }
        }
        return fail(where, "expected a number (or \"nan\", \"inf\", \"-inf\")");
    }

    // p is filled as the checks proceed, so after a false return it may be half set and must be
    // dropped, as object does with its local.
    bool parameter(const std::string& name, const json& j, const io::Place& where, SceneParameter& p) {
        if (!j.is_object()) return fail(where, "expected an object");
        p.name = name;
        const json* type = member(j, "type", where);
        if (!type) return false;
        if (*type == "float") {
            p.type = TYPE_FLOAT;
        } else if (*type == "int") {
            p.type = TYPE_INT;
        } else {
            return fail(where.member("type"), "expected \"float\" or \"int\"");
        }
        const json* value = member(j, "value", where);
        if (!value) return false;
        if (p.type == TYPE_INT) {
            long long v = 0;
            // TimeValue and int parameters share these limits, so the narrowing cast after a
            // successful check loses nothing.
            if (!integer(*value, where.member("value"), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v))
                return false;
            p.intValue = static_cast<int>(v);
        } else if (!number(*value, where.member("value"), p.floatValue)) {
            return false;
        }
        auto keys = j.find("keys");
        // Keys are optional: without them the parameter is constant and value alone describes it.
        if (keys == j.end()) return true;
        if (p.type != TYPE_FLOAT) return fail(where.member("keys"), "an integer parameter takes no keys");
        if (!keys->is_array()) return fail(where.member("keys"), "expected an array");
        for (std::size_t k = 0; k < keys->size(); ++k) {
            const io::Place at = where.member("keys").element(k);
            const json& key = (*keys)[k];
            if (!key.is_object()) return fail(at, "expected an object with \"tick\" and \"value\"");
            const json* tick = member(key, "tick", at);
            const json* kv = member(key, "value", at);
            // Both members are looked up before either result is tested, so a key lacking both is
            // reported as missing "value", the later message.
            if (!tick || !kv) return false;
            long long t = 0;
            ParamKey pk{};
            if (!integer(*tick, at.member("tick"), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), t) ||
                !number(*kv, at.member("value"), pk.value))
                return false;
            pk.time = static_cast<TimeValue>(t);
            // Equal ticks are refused as well as falling ones: 0, 160, 160 fails at the third key.
            // Negative ticks are allowed as long as they increase.
            if (!p.keys.empty() && pk.time <= p.keys.back().time) {
                return fail(at.member("tick"), keysOutOfOrder(p.keys.back(), pk));
            }
            p.keys.push_back(pk);
        }
        return true;
    }

    bool object(const json& j, const io::Place& where, SceneObject& o) {
        if (!j.is_object()) return fail(where, "expected an object");
        const json* id = member(j, "classId", where);
        if (!id) return false;
        if (!id->is_array() || id->size() != 2) return fail(where.member("classId"), "expected two words");
        DWORD a = 0, b = 0;
        if (!word((*id)[0], where.member("classId").element(0), a) || !word((*id)[1], where.member("classId").element(1), b)) return false;
        o.classId = Class_ID(a, b);
        // The class name is informative only. A missing or non-string name is passed over without
        // an error, because InstantiateObject finds the class by classId.
        if (auto name = j.find("className"); name != j.end() && name->is_string()) o.className = *name;
        const json* block = member(j, "block", where);
        if (!block) return false;
        const io::Place bw = where.member("block");
        if (!block->is_object()) return fail(bw, "expected an object");
        const json* version = member(*block, "version", bw);
        if (!version) return false;
        long long v = 0;
        // The version fills a whole DWORD, so the upper bound is 4294967295 and the cast below
        // keeps every accepted value.
        if (!integer(*version, bw.member("version"), 0, 0xFFFFFFFFll, v)) return false;
        o.blockVersion = static_cast<DWORD>(v);
        const json* params = member(*block, "parameters", bw);
        if (!params) return false;
        if (!params->is_object()) return fail(bw.member("parameters"), "expected an object");
        // The file's order is kept; InstantiateObject matches names to indices.
        for (auto it = params->begin(); it != params->end(); ++it) {
            SceneParameter p;
            if (!parameter(it.key(), it.value(), bw.member("parameters").member(it.key()), p)) return false;
            o.parameters.push_back(std::move(p));
        }
        return true;
    }

private:
    std::string& error_;
};

// The document's objects, every value checked.
bool readScene(const std::string& text, const std::string& source, Scene& scene, std::string& error) {
    json doc;
    if (!ParseSceneDocument(text, source, doc, error)) return false;
    Reader reader(error);
    const io::Place top = io::Place(source).top();
    if (!doc.is_object()) return reader.fail(top, "expected a JSON object");
    auto format = doc.find("format");
    // The format is tested before anything else in the object, so unrelated JSON is reported as
    // not a scene file rather than as lacking some member.
    if (format == doc.end() || *format != kSceneFormat) {
        return reader.fail(top.member("format"), std::string("not a scene file (expected \"format\": \"") + kSceneFormat + "\")");
    }
    const json* version = reader.member(doc, "formatVersion", top);
    if (!version) return false;
    if (!version->is_number_integer() || version->get<long long>() != kSceneFormatVersion) {
        return reader.fail(top.member("formatVersion"), "unsupported scene format version " + io::excerpt(version->dump()) +
                                                " (this program reads " + std::to_string(kSceneFormatVersion) + ")");
    }
    const json* objects = reader.member(doc, "objects", top);
    if (!objects) return false;
    if (!objects->is_array()) return reader.fail(top.member("objects"), "expected an array");
    // Objects gather in a local scene that replaces the caller's only after the last one passes,
    // so these checks leave the caller's scene unchanged when they fail.
    Scene result;
    for (std::size_t i = 0; i < objects->size(); ++i) {
        SceneObject o;
        if (!reader.object((*objects)[i], top.member("objects").element(i), o)) return false;
        result.objects.push_back(std::move(o));
    }
    scene = std::move(result);
    return true;
}

}  // namespace

// The layout must stay in step with Reader, which requires each member written here except
// className and keys.
std::string SerializeScene(const Scene& scene) {
    json objects = json::array();
    for (const SceneObject& o : scene.objects) {
        json params = json::object();
        for (const SceneParameter& p : o.parameters) {
            json entry;
            entry["type"] = p.type == TYPE_INT ? "int" : "float";
            entry["value"] = p.type == TYPE_INT ? json(p.intValue) : floatJson(p.floatValue);
            // An empty key list is left out altogether; Reader takes its absence to mean no keys.
            if (!p.keys.empty()) {
                json keys = json::array();
                for (const ParamKey& k : p.keys) keys.push_back({{"tick", k.time}, {"value", floatJson(k.value)}});
                entry["keys"] = keys;
            }
            // Entries are stored by name, so names must be unique within an object: a second
            // parameter of the same name would replace the first.
            params[p.name] = entry;
        }
        // Two strings in braces become a JSON array, while a list of key and value pairs becomes
        // an object. That gives classId the two-element array Reader expects.
        objects.push_back({{"classId", {hexWord(o.classId.PartA()), hexWord(o.classId.PartB())}},
                           {"className", o.className},
                           {"block", {{"version", o.blockVersion}, {"parameters", params}}}});
    }
    json doc = {{"format", kSceneFormat}, {"formatVersion", kSceneFormatVersion}, {"objects", objects}};
    return doc.dump(2) + "\n";
}

// Running out of memory becomes an ordinary error here, so callers with text already in hand, not
// only LoadScene, get a message instead of an exception.
bool ParseScene(const std::string& text, const std::string& source, Scene& scene, std::string& error) {
    try {
        return readScene(text, source, scene, error);
    } catch (const std::bad_alloc&) {
        error = io::Place(source).message("not enough memory to read the scene file");
        return false;
    }
}

bool SaveScene(const std::string& path, const Scene& scene, std::string& error) {
    return io::WriteFileAtomically(path, SerializeScene(scene), error);
}

bool LoadScene(const std::string& path, Scene& scene, std::string& error) {
    // The kind first: a folder opens like a file and reads as nothing, a FIFO
    // without a writer blocks the open, a device may never end.
    const io::Place file(path);
    std::error_code ec;
    // The status follows symbolic links, so a link to a regular file is accepted and one to a
    // folder is refused by the folder's kind.
    const std::filesystem::file_status status = std::filesystem::status(io::FsPath(path), ec);
    if (ec || !std::filesystem::exists(status)) {
        error = file.message("cannot open the scene file");
        return false;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        error = file.message("is " + io::FileKindName(status.type()) + ", not a scene file");
        return false;
    }
    try {
        std::ifstream in(io::FsPath(path), std::ios::binary);
        if (!in) {
            error = file.message("cannot open the scene file");
            return false;
        }
        // At most one byte more than a scene may hold, in case the file grows.
        std::string text;
        char chunk[65536];
        // The last read usually comes up short and sets the stream's fail state, yet its bytes
        // still count, so gcount decides how much is appended. The size test ends the loop at the
        // first chunk that takes the text past the limit.
        while (in && text.size() <= kMaxSceneBytes) {
            in.read(chunk, sizeof chunk);
            text.append(chunk, static_cast<std::size_t>(in.gcount()));
        }
        // Only bad() marks a real read error; reaching the end of the file also sets the fail bit,
        // which is expected here.
        if (in.bad()) {
            error = file.message("cannot read the scene file");
            return false;
        }
        if (text.size() > kMaxSceneBytes) {
            // Shifting right by 20 turns bytes into MiB: 2097152 bytes would print as 2.
            error = file.message("larger than a scene file may be (" + std::to_string(kMaxSceneBytes >> 20) + " MiB)");
            return false;
        }
        return ParseScene(text, path, scene, error);
    } catch (const std::bad_alloc&) {
        error = file.message("not enough memory to read the scene file");
        return false;
    }
}

// object must not be null. The record is reset first, so after a failure it holds the class id and
// perhaps the name, but no parameters.
bool CaptureObject(SimpleObject* object, SceneObject& record, std::string& error) {
    record = SceneObject();
    record.classId = object->ClassID();
    if (const char* name = object->GetObjectName()) record.className = name;
    IParamBlock* block = object->pblock;
    if (!block) {
        error = "the object has no parameter block to save";
        return false;
    }
    record.blockVersion = block->GetVersion();
    for (int i = 0; i < block->NumParams(); ++i) {
        SceneParameter p;
        p.name = object->GetParameterName(i).data();
        p.type = block->GetParameterType(i);
        Interval valid = FOREVER;
        if (p.type == TYPE_INT) {
            block->GetValue(i, 0, p.intValue, valid);
        } else {
            // The value is taken at time 0, whatever the host's current time. For an animated
            // parameter the keys copied next carry the rest. The interval is needed by the call
            // and not used afterwards.
            block->GetValue(i, 0, p.floatValue, valid);
            for (int k = 0; k < block->NumKeys(i); ++k) p.keys.push_back(block->GetKey(i, k));
        }
        record.parameters.push_back(std::move(p));
    }
    return true;
}

// On success the caller owns the object and gives it back through HeadlessHost::Delete. On failure
// the result is null and an object already created has been deleted.
SimpleObject* InstantiateObject(HeadlessHost& host, const SceneObject& record, const io::Place& where,
                                std::string& error) {
    ClassDesc* desc = host.FindClass(record.classId);
    if (!desc) {
        error = where.message("no loaded plug-in has class " + hexWord(record.classId.PartA()) + " " +
                              hexWord(record.classId.PartB()));
        return nullptr;
    }
    SimpleObject* object = host.CreateObject(desc);
    // Sees object by reference and deletes it when there is one, so every refusal after creation
    // must return through here or the new object would leak.
    auto failAt = [&](const io::Place& at, const std::string& what) -> SimpleObject* {
        error = at.message(what);
        if (object) host.Delete(object);
        return nullptr;
    };
    if (!object) return failAt(where, "the plug-in could not create the object");
    IParamBlock* block = object->pblock;
    if (!block) return failAt(where, "the object has no parameter block");
    // Versions must match exactly; no conversion between block layouts is attempted.
    if (record.blockVersion != block->GetVersion()) {
        return failAt(where, "block version " + std::to_string(record.blockVersion) + " is not known (the object's block is version " +
                        std::to_string(block->GetVersion()) + ")");
    }
    // Every parameter is checked against the block before any value is written,
    // so a record that does not fit is refused whole, wherever its fault lies.
    const int count = block->NumParams();
    // indices runs parallel to record.parameters, giving the block index for each entry, while
    // seen is addressed by block index and catches both repeated and absent parameters.
    std::vector<int> indices;
    std::vector<bool> seen(static_cast<std::size_t>(count), false);
    const io::Place parameters = where.member("block").member("parameters");
    for (const SceneParameter& p : record.parameters) {
        const io::Place at = parameters.member(p.name);
        int index = -1;
        // Matching by name lets the record list its parameters in any order. The search stops at
        // the first match and leaves -1 when there is none.
        for (int i = 0; i < count && index < 0; ++i) {
            if (p.name == object->GetParameterName(i).data()) index = i;
        }
        if (index < 0) return failAt(at, "the object has no such parameter");
        if (seen[static_cast<std::size_t>(index)]) return failAt(at, "given twice");
        seen[static_cast<std::size_t>(index)] = true;
        if (block->GetParameterType(index) != p.type) {
            return failAt(at, std::string("expected type ") + (block->GetParameterType(index) == TYPE_INT ? "int" : "float"));
        }
        if (!p.keys.empty() && (p.type != TYPE_FLOAT || !block->IsAnimatable(index))) {
            return failAt(at, "the parameter is not animatable");
        }
        // Reader has already tested this order for records from a file, but a record may also be
        // built directly, as CaptureObject does.
        for (std::size_t k = 1; k < p.keys.size(); ++k) {
            if (p.keys[k].time <= p.keys[k - 1].time) {
                return failAt(at.member("keys").element(k).member("tick"), keysOutOfOrder(p.keys[k - 1], p.keys[k]));
            }
        }
        indices.push_back(index);
    }
    // Every parameter of the block must be given. With three parameters and a record naming only
    // the first and third, the second is reported as missing instead of silently keeping its
    // default.
    for (int i = 0; i < count; ++i) {
        if (!seen[static_cast<std::size_t>(i)]) {
            return failAt(parameters, std::string("missing \"") + object->GetParameterName(i).data() + "\"");
        }
    }
    // No check in this function can fail from here on, so the values are written without a way
    // back.
    for (std::size_t n = 0; n < record.parameters.size(); ++n) {
        const SceneParameter& p = record.parameters[n];
        const int index = indices[n];
        if (p.type == TYPE_INT) {
            block->SetValue(index, 0, p.intValue);
        } else {
            // Keys the new object may have come with are removed before the record's value and
            // keys are written, so they do not mix with the record's. The value goes in at time 0,
            // the time CaptureObject read it, and the keys follow in tick order.
            block->DeleteKeys(index);
            block->SetValue(index, 0, p.floatValue);
            for (const ParamKey& k : p.keys) block->SetKey(index, k.time, k.value);
        }
    }
    return object;
}

}  // namespace pelagon::host
