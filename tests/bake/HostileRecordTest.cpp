// The bake's own files changed one field at a time, as a careless user, a
// hostile one or a faulty disk would: every scalar of a part's record (then
// --gather) and of bake.json (then --resume) replaced in turn by a string, an
// array, an object, null, true, 1e300, -1, 4.5 and 2^64 + 1. A record is tried
// as changed (its own digest then fails) and with its digest made again, so
// that the check of each field is reached; bake.json has no digest of its own.
// Each run is the program as a process: none may end by a signal or print more
// than one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/bake/BakeRun.h"
#include "tests/bake/ProgramRun.h"
#include "tools/bake/records/RecordSeal.h"

using namespace pelagon::testing;
using json = nlohmann::ordered_json;

namespace {

const std::vector<std::string> kBake = {"bake",          "--grid-subs", "2",      "--frames",    "1-2",
                                        "--format",      "obj,pc2,png", "--png-scale", "10", "--quiet",
                                        "--jobs",        "1",           "--out",  "b"};

std::vector<std::string> with(std::vector<std::string> args, std::initializer_list<const char*> more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The place of every scalar of a document, as JSON pointers.
void scalars(const json& value, const json::json_pointer& at, std::vector<json::json_pointer>& out) {
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) scalars(member, at / key, out);
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) scalars(value[i], at / i, out);
    } else {
        out.push_back(at);
    }
}

const std::vector<json>& replacements() {
    static const std::vector<json> values = {
        json("x"), json::array(), json::object(), json(nullptr), json(true), json::parse("1e300"),
        json(-1),  json(4.5),     json::parse("18446744073709551617")};
    return values;
}

struct Mutation {
    std::string file;  // in the folder, written in place of the original
    std::string text;
    std::string what;
};

class HostileRecord : public ScratchTest {
protected:
    // The bake of kBake in "base" by two parts, gathered when asked.
    void bakeBase(bool gather) {
        const std::filesystem::path base = scratch / "base";
        std::filesystem::create_directories(base);
        for (const char* part : {"1/2", "2/2"}) {
            const ProcessRun run = runProgram(base, with(kBake, {"--part", part}));
            ASSERT_EQ(run.code, 0) << run.err;
        }
        if (gather) {
            const ProcessRun run = runProgram(base, with(kBake, {"--gather"}));
            ASSERT_EQ(run.code, 0) << run.err;
        }
    }

    // Each mutation into a copy of "base", then the program with args; a few
    // at a time, each in a folder of its own.
    void runEach(const std::vector<Mutation>& mutations, const std::vector<std::string>& args) {
        std::atomic<std::size_t> next{0};
        std::mutex lock;
        std::vector<std::string> faults;
        auto work = [&](int worker) {
            const std::filesystem::path dir = scratch / ("w" + std::to_string(worker));
            for (std::size_t i; (i = next++) < mutations.size();) {
                const Mutation& m = mutations[i];
                std::filesystem::remove_all(dir);
                std::filesystem::copy(scratch / "base", dir, std::filesystem::copy_options::recursive);
                std::ofstream(dir / m.file, std::ios::binary | std::ios::trunc) << m.text;
                const ProcessRun run = runProgram(dir, args);
                const std::size_t lines = std::count(run.err.begin(), run.err.end(), '\n');
                if (run.signal != 0 || run.code < 0 || lines > 1 || (lines == 0 && !run.err.empty())) {
                    std::lock_guard<std::mutex> hold(lock);
                    faults.push_back(m.what + ": signal " + std::to_string(run.signal) + ", exit " +
                                     std::to_string(run.code) + ", stderr: " + run.err);
                }
            }
        };
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w) workers.emplace_back(work, w);
        for (std::thread& t : workers) t.join();
        EXPECT_TRUE(faults.empty()) << faults.size() << " of " << mutations.size() << " runs, the first: "
                                    << (faults.empty() ? "" : faults.front());
    }
};

TEST_F(HostileRecord, EveryFieldOfAPartRecordChangedGathersOrFailsInOneLine) {
    bakeBase(false);
    const std::string name = "b/parts/part-1-of-2.json";
    const json record = json::parse(readFile(scratch / "base" / name));
    std::vector<json::json_pointer> places;
    scalars(record, json::json_pointer(), places);
    std::vector<Mutation> mutations;
    for (const json::json_pointer& at : places) {
        for (const json& value : replacements()) {
            json changed = record;
            changed[at] = value;
            const std::string what = at.to_string() + " = " + value.dump();
            mutations.push_back({name, changed.dump(1), what + " (digest as it was)"});
            mutations.push_back({name, pelagon::bake::sealed(changed).dump(1), what + " (digest made again)"});
        }
    }
    ASSERT_GT(places.size(), 50u);
    runEach(mutations, with(kBake, {"--gather"}));
}

TEST_F(HostileRecord, EveryFieldOfBakeJsonChangedResumesOrFailsInOneLine) {
    bakeBase(true);
    const json sidecar = json::parse(readFile(scratch / "base" / "b" / "bake.json"));
    std::vector<json::json_pointer> places;
    scalars(sidecar, json::json_pointer(), places);
    std::vector<Mutation> mutations;
    for (const json::json_pointer& at : places) {
        for (const json& value : replacements()) {
            json changed = sidecar;
            changed[at] = value;
            mutations.push_back({"b/bake.json", changed.dump(2) + "\n", at.to_string() + " = " + value.dump()});
        }
    }
    ASSERT_GT(places.size(), 50u);
    runEach(mutations, with(kBake, {"--resume"}));
}

}  // namespace
