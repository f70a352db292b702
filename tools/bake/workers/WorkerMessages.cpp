/*
 * Translates assignments, results and errors to and from MessagePack, and gathers what the workers
 * report. An assignment carries the plan, the pass and the tasks to a worker; results and errors
 * come back as messages that PassReports::take tells apart by their top key. framed() puts a
 * length before a payload so that takeMessage() can cut a byte stream back into payloads.
 * PassReports keeps the first failure until finish() gives the verdict. Writers and readers agree
 * by key name and array position, so the two halves of a pair have to change together.
 */
#include "tools/bake/workers/WorkerMessages.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/bake/job/ObjTextureCoordinates.h"

namespace pelagon::bake {
namespace {

using json = nlohmann::json;

// The string is a plain container of bytes: it may hold zeros, so its size, not a terminator,
// marks its end.
std::string packed(const json& message) {
    const std::vector<std::uint8_t> bytes = json::to_msgpack(message);
    return std::string(bytes.begin(), bytes.end());
}

// A frame's result from its message; false when the message is damaged.
bool resultOf(const json& message, FrameResult& r) {
    // A missing key or a wrong type throws inside the block and comes out as false. By then r may
    // be partly filled, so the caller has to drop it.
    try {
        const json& result = message.at("result");
        r.index = result.at("index").get<std::int32_t>();
        r.largestDisplacement = result.at("largestDisplacement").get<float>();
        r.hasResidual = result.at("hasResidual").get<bool>();
        r.residual = result.at("residual").get<double>();
        for (const json& o : result.at("outputs")) {
            OutputRecord record;
            const int kind = o.at("kind").get<int>();
            // Checked before the cast, so that no number outside the known kinds becomes a
            // FrameOutput.
            if (kind < 0 || kind >= kFrameOutputKinds) return false;
            record.kind = static_cast<FrameOutput>(kind);
            record.bytes = o.at("bytes").get<std::uint64_t>();
            const json::binary_t& digest = o.at("sha256").get_binary();
            // The digest's array has a fixed size, and a longer one from the message would be
            // copied past its end.
            if (digest.size() != record.digest.size()) return false;
            std::copy(digest.begin(), digest.end(), record.digest.begin());
            // The key is left out when there is no time. It must be tested first, because
            // operator[] on a const json may not be used with a missing key.
            if (o.contains("modified")) record.modified = o["modified"].get<std::int64_t>();
            r.outputs.push_back(record);
        }
        if (result.contains("points")) {
            const json::binary_t& digest = result["points"].get_binary();
            if (digest.size() != r.points.size()) return false;
            std::copy(digest.begin(), digest.end(), r.points.begin());
            r.hasPoints = true;
        }
        if (result.contains("motion")) {
            const json& m = result["motion"];
            // By position: step, change, height, as resultMessage writes them.
            r.motion = {m.at(0).get<double>(), m.at(1).get<double>(), m.at(2).get<double>()};
            r.hasMotion = true;
        }
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

// The ocean's source: the nine values by their block names, so that a value
// reaches the worker bit for bit (MessagePack floats).
json sourceJson(const cli::OceanSource& s) {
    // A parameter with a null `real` is an integer. A float widens to a double in the JSON value
    // and narrows back to the same float in readSource.
    json values = json::object();
    for (const cli::OceanParameter& p : cli::kOceanParameters) {
        if (p.real) values[p.blockName] = s.values.*p.real;
        else values[p.blockName] = s.values.*p.integer;
    }
    json keys = json::array();
    for (const cli::ParameterKey& k : s.keys) keys.push_back({k.index, k.tick, k.value});
    return {{"values", values}, {"keys", keys}, {"scene", s.scene}, {"object", s.object}, {"plugin", s.plugin}};
}

// Appends to the keys and throws on a missing or mistyped value, so it needs a fresh source and a
// caller that catches.
void readSource(const json& j, cli::OceanSource& s) {
    const json& values = j.at("values");
    for (const cli::OceanParameter& p : cli::kOceanParameters) {
        if (p.real) s.values.*p.real = values.at(p.blockName).get<float>();
        else s.values.*p.integer = values.at(p.blockName).get<int>();
    }
    for (const json& k : j.at("keys")) s.keys.push_back({k.at(0).get<int>(), k.at(1).get<TimeValue>(), k.at(2).get<float>()});
    s.scene = j.at("scene").get<std::string>();
    s.object = j.at("object").get<int>();
    s.plugin = j.at("plugin").get<std::string>();
}

// The plan's lock and point stores are not written here, and readPlan does not set them. A plan
// read back therefore needs its store attached before a task with points can run, as
// FrameBaker::storePoints fails without one.
json planJson(const BakePlan& p) {
    json frames = json::array();
    // A frame is the pair [number, tick], read back by position.
    for (const BakeFrame& f : p.selection.frames) frames.push_back({f.number, f.tick});
    json formats = json::object();
    for (const FormatName& f : kFormatNames) formats[f.name] = p.formats.*f.chosen;
    return {{"source", sourceJson(p.source)},
            {"meshComment", p.meshComment},
            {"frames", frames},
            {"loop", p.selection.loop},
            {"closingTick", p.selection.closingTick},
            {"formats", formats},
            {"uv", uvModeName(p.uv)},
            {"gridCells", p.gridCells},
            {"outDir", p.outDir},
            {"digits", p.digits},
            {"foam", {p.foam.threshold, p.foam.gain}},
            {"exrPixel", static_cast<int>(p.exrPixel)},
            {"exrCompression", formats::exrCompressionName(p.exrCompression)},
            {"displacementScale", p.displacementScale},
            {"software", p.software},
            {"fps", p.fps},
            {"storeFirstIndex", p.storeFirstIndex}};
}

// Frames are appended, so the plan has to start empty. Bad values leave as exceptions, either the
// library's or invalid_argument, which readAssignment turns into false.
void readPlan(const json& j, BakePlan& p) {
    readSource(j.at("source"), p.source);
    p.meshComment = j.at("meshComment").get<std::string>();
    for (const json& f : j.at("frames")) p.selection.frames.push_back({f.at(0).get<int>(), f.at(1).get<TimeValue>()});
    p.selection.loop = j.at("loop").get<bool>();
    p.selection.closingTick = j.at("closingTick").get<TimeValue>();
    for (const FormatName& f : kFormatNames) p.formats.*f.chosen = j.at("formats").at(f.name).get<bool>();
    // A result that tests true means failure here, the reverse of parseExrCompression below, where
    // an empty optional does.
    if (parseUvMode(j.at("uv").get<std::string>(), p.uv)) throw std::invalid_argument("uv");
    p.gridCells = j.at("gridCells").get<int>();
    p.outDir = j.at("outDir").get<std::string>();
    p.digits = j.at("digits").get<int>();
    p.foam.threshold = j.at("foam").at(0).get<double>();
    p.foam.gain = j.at("foam").at(1).get<double>();
    const int pixel = j.at("exrPixel").get<int>();
    // The pixel type travels as a number, so it is compared with the two known values before the
    // cast.
    if (pixel != static_cast<int>(formats::ExrPixel::Float) && pixel != static_cast<int>(formats::ExrPixel::Half))
        throw std::invalid_argument("EXR pixel");
    p.exrPixel = static_cast<formats::ExrPixel>(pixel);
    const std::optional<formats::ExrCompression> compression =
        formats::parseExrCompression(j.at("exrCompression").get<std::string>());
    if (!compression) throw std::invalid_argument("EXR compression");
    p.exrCompression = *compression;
    p.displacementScale = j.at("displacementScale").get<float>();
    p.software = j.at("software").get<std::string>();
    p.fps = j.at("fps").get<double>();
    p.storeFirstIndex = j.at("storeFirstIndex").get<std::size_t>();
}

// Five values by position. For instance [3, 5, true, false, false] is frame index 3 with kinds 5,
// that is bits 0 and 2, and its points, without motion or residual.
json taskJson(const FrameTask& t) { return {t.index, t.kinds, t.points, t.motion, t.residual}; }

FrameTask taskOf(const json& j) {
    FrameTask t;
    t.index = j.at(0).get<std::size_t>();
    t.kinds = j.at(1).get<std::uint32_t>();
    t.points = j.at(2).get<bool>();
    t.motion = j.at(3).get<bool>();
    t.residual = j.at(4).get<bool>();
    return t;
}

}  // namespace

// The length is four bytes in the machine's own byte order, so both ends must share that order,
// and a payload has to stay below 4 GiB. A payload of 300 bytes makes a message of 304.
std::string framed(const std::string& payload) {
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::string message(reinterpret_cast<const char*>(&length), sizeof length);
    return message + payload;
}

// False means that the message is not complete yet, and leaves both strings as they were: append
// more bytes and ask again. One read may bring several messages, so call it until it returns
// false.
bool takeMessage(std::string& received, std::string& payload) {
    std::uint32_t length = 0;
    if (received.size() < sizeof length) return false;
    std::memcpy(&length, received.data(), sizeof length);
    // Subtracting cannot wrap, as at least four bytes are there, while adding four to a huge
    // length could where size_t has 32 bits. With 10 bytes received, a length of 8 has to wait (6
    // < 8) and a length of 6 is taken whole.
    if (received.size() - sizeof length < length) return false;
    payload = received.substr(sizeof length, length);
    received.erase(0, sizeof length + std::size_t(length));
    return true;
}

std::string resultMessage(const FrameResult& r) {
    json outputs = json::array();
    for (const OutputRecord& o : r.outputs) {
        // Digests go as MessagePack binary, because resultOf reads them with get_binary, which
        // throws on an array of numbers.
        outputs.push_back({{"kind", static_cast<int>(o.kind)},
                           {"bytes", o.bytes},
                           {"sha256", json::binary_t(std::vector<std::uint8_t>(o.digest.begin(), o.digest.end()))}});
        if (o.modified) outputs.back()["modified"] = *o.modified;
    }
    json result = {{"index", r.index},
                   {"largestDisplacement", r.largestDisplacement},
                   {"hasResidual", r.hasResidual},
                   {"residual", r.residual},
                   {"outputs", outputs}};
    // For points and motion the key's presence is the flag, and resultOf sets hasPoints and
    // hasMotion from it. The residual is always sent, with its own flag beside it.
    if (r.hasPoints) result["points"] = json::binary_t(std::vector<std::uint8_t>(r.points.begin(), r.points.end()));
    if (r.hasMotion) result["motion"] = {r.motion.step, r.motion.change, r.motion.height};
    return packed(json{{"result", result}});
}

std::string errorMessage(const std::string& error) { return packed(json{{"error", error}}); }

std::string assignmentMessage(const WorkerAssignment& a) {
    json tasks = json::array();
    for (const FrameTask& t : a.tasks) tasks.push_back(taskJson(t));
    return packed(json{{"assignment",
                        {{"plan", planJson(a.plan)},
                         {"pass", a.pass == BakePass::Measure ? "measure" : "bake"},
                         {"tasks", tasks},
                         {"workers", a.workers},
                         {"store", a.storePath},
                         {"bake", a.bake},
                         {"counter", a.counter}}}});
}

// On false the assignment may be half filled and must not be used.
bool readAssignment(const std::string& payload, WorkerAssignment& a) {
    try {
        const json message = json::from_msgpack(payload.begin(), payload.end());
        const json& j = message.at("assignment");
        // Cleared first because the readers append frames, keys and tasks to what is there.
        a = WorkerAssignment();
        readPlan(j.at("plan"), a.plan);
        const std::string pass = j.at("pass").get<std::string>();
        if (pass != "measure" && pass != "bake") return false;
        a.pass = pass == "measure" ? BakePass::Measure : BakePass::Bake;
        for (const json& t : j.at("tasks")) {
            a.tasks.push_back(taskOf(t));
            // FrameBaker::run looks up the frame by this index without a check of its own, so an
            // index past the plan's frames is refused here.
            if (a.tasks.back().index >= a.plan.selection.frames.size()) return false;
        }
        a.workers = j.at("workers").get<int>();
        a.storePath = j.at("store").get<std::string>();
        a.bake = j.at("bake").get<std::uint64_t>();
        a.counter = j.at("counter").get<std::uint64_t>();
        // Zero workers, a counter of 0 or a plan without frames is refused even when every field
        // could be read.
        return a.workers >= 1 && a.counter != 0 && !a.plan.selection.frames.empty();
    } catch (const std::exception&) {
        return false;
    }
}

bool PassReports::take(const std::string& payload, bool& workerReported) {
    // With exceptions off, broken bytes give a discarded value. It is not an object, so it falls
    // through to the damaged report at the end.
    const json message = json::from_msgpack(payload.begin(), payload.end(), true, false);
    FrameResult result;
    if (message.is_object() && message.contains("error") && message["error"].is_string()) {
        // Lets the caller tell an error the worker sent itself from a refused result or a damaged
        // report.
        workerReported = true;
        fail(message["error"].get<std::string>());
        return false;
    }
    if (message.is_object() && resultOf(message, result)) {
        // Counted before the handler sees it, so done is the number of results received, including
        // a refused one.
        ++done;
        std::string why;
        // After one refusal the handler is not called again; later results are only counted, and
        // take returns true for them.
        if (!refused && !handler(result, why)) {
            refused = true;
            fail(why);
            return false;
        }
        return true;
    }
    fail("a worker process sent a damaged report");
    return false;
}

// The first message wins, since later ones may be mere consequences: a worker that reports an
// error and then ends badly should be remembered for the error.
void PassReports::fail(const std::string& message) {
    if (firstError.empty()) firstError = message;
}

// `how` completes the sentence, so it has to begin with a verb.
void PassReports::workerEnded(const std::string& how) { fail("a worker process " + how); }

// Meant for when all reports are in. A wrong count matters only if nothing else failed: 7 results
// for 10 tasks give "baked 7 of 10 frames". On success error is left untouched.
bool PassReports::finish(std::size_t tasks, std::string& error) {
    if (firstError.empty() && done != tasks)
        firstError = "the worker processes baked " + std::to_string(done) + " of " + std::to_string(tasks) + " frames";
    if (firstError.empty()) return true;
    error = firstError;
    return false;
}

}  // namespace pelagon::bake
