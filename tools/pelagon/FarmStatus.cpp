// farm status DIR: how far the bake in a folder has got, from the folder's
// records alone (no scheduler needed): bake.json once it is gathered, else
// each part's record or journal read as the gather reads it, its lock asked
// without taking it, and the frames' files' times for a rate. Where
// DIR.farm/jobs.json lists a farm bake's jobs and squeue answers, their states.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "io/FileNames.h"
#include "io/MessageText.h"
#include "tools/bake/folder/FolderLock.h"
#include "tools/bake/job/BakeOutputs.h"
#include "tools/bake/job/BakeParts.h"
#include "tools/bake/modes/BakeModes.h"
#include "tools/bake/records/RecordFiles.h"
#include "tools/pelagon/FarmCommand.h"
#include "tools/pelagon/FarmFolder.h"
#include "tools/pelagon/FarmLocks.h"

namespace pelagon::tool {

using namespace pelagon::cli;
using namespace pelagon::bake;

// Works in one direction: the command fills a single Status from disk and from squeue, then turns
// it into text or JSON and into an exit code, so both outputs and the code rest on the same
// snapshot. The reading goes from the strongest evidence to the weakest: a folder that exists at
// all, then a readable bake.json, then the parts' records, and it returns at the first that
// settles the answer. A part's record can only be read against a plan, so the plan is rebuilt from
// a record's header before the parts are walked. Nothing here writes to the folder.
const char* const farmStatusSummary = "how far the bake in a folder has got, from its records";

namespace {

// Separate from the success and failure codes, so that a script polling the command can tell a
// bake still going from one that stopped short.
constexpr int kExitRunning = 3;

struct PartStatus {
    PartOf part;
    // Planned stays 0 when the frame total is unknown or smaller than the number of parts;
    // recorded stays 0 unless the part's record reads.
    std::size_t planned = 0, recorded = 0;
    std::string frames;  // "frames 4-7"
    std::string state;  // finished, running, missing, damaged
    std::string why;    // damaged: the reader's line
};

// Filled by readStatus and only read afterwards. Fields keep their defaults where an early return
// leaves them unset: a gathered folder, for one, has no part list and a part count of 0.
struct Status {
    std::string folder;
    std::string state;  // complete, running, incomplete
    std::string note;   // what the state rests on, when not the parts
    int parts = 0;
    std::size_t frames = 0, done = 0;
    // Frames per second and seconds left. Empty means not known, which the text leaves out and the
    // JSON gives as null.
    std::optional<double> rate, left;
    std::vector<PartStatus> list;
    std::vector<FarmJob> jobs;
    std::vector<LiveJob> live;
    // Set when either the farm's record or squeue fails to answer. While it is not empty, a job
    // without a listed state counts as unknown instead of ended.
    std::string jobsWhy;  // why the jobs' states are not known
};

// A plan of the bake a record's identity describes, as far as reading its
// records needs: the frames, their numbers and ticks, the formats.
bool planOf(const nlohmann::ordered_json& identity, const std::string& dir, BakePlan& plan) {
    // A missing key or a value of the wrong type throws inside this block and comes back as false,
    // so a strange header only makes the caller try the next file.
    try {
        const nlohmann::ordered_json& frames = identity.at("frames");
        const std::size_t count = frames.at("count").get<std::size_t>();
        const bool loop = frames.at("loop").get<bool>();
        // A loop is numbered from 0 and its "first" is not looked up, so an identity without one
        // still gives a plan.
        const int first = loop ? 0 : frames.at("first").get<int>();
        const nlohmann::ordered_json& ticks = frames.at("ticks");
        // One tick per frame is required because the loop below indexes ticks by frame; the check
        // for zero protects the call to back() further down.
        if (count == 0 || !ticks.is_array() || ticks.size() != count) return false;
        plan.selection.loop = loop;
        // The caller passes the same plan for each header it tries, so frames left by an attempt
        // that failed later on must go first.
        plan.selection.frames.clear();
        for (std::size_t i = 0; i < count; ++i)
            plan.selection.frames.push_back({first + int(i), ticks[i].get<TimeValue>()});
        // The width comes from the last, highest frame number; it has to match the bake's own,
        // since the frames' file names are rebuilt with it to find their times.
        plan.digits = frameDigits(plan.selection.frames.back().number);
        // A value returned here means the formats were not understood, hence false.
        if (parseFormats(identity.at("formats").get<std::string>(), plan.formats)) return false;
        plan.outDir = dir;
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// The span counts positions in the plan and its end is exclusive, while the text shows frame
// numbers: positions 4 to 8 of a plan whose first frame is 10 give "frames 14-17".
std::string framesText(const BakePlan& plan, FrameSpan span) {
    if (span.size() == 0) return "no frames";
    const int a = plan.selection.frames[span.begin].number, b = plan.selection.frames[span.end - 1].number;
    return a == b ? "frame " + std::to_string(a) : "frames " + std::to_string(a) + "-" + std::to_string(b);
}

// The modification time of a file in seconds, if it has one.
std::optional<double> modified(const std::string& path) {
    std::error_code failed;
    const auto time = std::filesystem::last_write_time(io::FsPath(path), failed);
    if (failed) return std::nullopt;
    const auto now = std::filesystem::file_time_type::clock::now();
    // A file written 90 seconds ago gives -90, so a smaller value is an older file and 0 stands
    // for now. The rate in readStatus relies on this.
    return std::chrono::duration<double>(time - now).count();  // seconds from now (negative)
}

// Reads the folder into a status; false with the error when there is no bake.
bool readStatus(const std::string& dir, Status& s, std::string& error) {
    s.folder = dir;
    const std::string farm = farmFolder(dir);
    FarmRecord farmRecord;
    // An unreadable jobs.json does not end the command: its error is kept as the reason the jobs
    // are unknown, and the folder is then read as one without a farm record.
    const bool farmed = readFarmRecord(farm, farmRecord, s.jobsWhy);
    if (farmed) s.jobs = farmRecord.jobs;
    if (!s.jobs.empty()) {
        std::vector<std::string> ids;
        for (const FarmJob& j : s.jobs) ids.push_back(j.id);
        if (std::optional<std::vector<LiveJob>> live = liveJobs(ids, s.jobsWhy)) s.live = *live;
    }
    std::error_code missing;
    // Only a farm record can vouch for a bake whose folder is not there yet; without one, the path
    // is an error.
    if (!std::filesystem::is_directory(io::FsPath(dir), missing)) {
        if (!farmed) {
            error = "there is no folder " + io::quote(dir);
            return false;
        }
        // Submitted, and no part has started.
        s.parts = farmRecord.parts;
        s.frames = farmRecord.frames;
        // With no folder there are no locks to ask, so a queued or running job is the only sign of
        // life.
        s.state = s.live.empty() ? "incomplete" : "running";
        s.note = "no part has started";
        return true;
    }
    // Asks for exclusive holds only, because parts are asked about one by one through their own
    // locks below.
    const bool exclusiveHeld = lockHeld(io::JoinPath(dir, kLockName), true);

    // Gathered: bake.json says so whole.
    const std::string sidecar = io::JoinPath(dir, kSidecarName);
    std::string text, why;
    const FileRead sidecarRead = readBoundedFile(sidecar, recordBound(1u << 17), text, why);
    if (sidecarRead == FileRead::Read) {
        GatheredBake gathered;
        if (parseSidecar(text, sidecar, gathered, why) == FileRead::Read) {
            try {
                // The count is a detail: if the identity lacks it, both numbers stay 0 and the
                // folder still counts as gathered.
                s.frames = s.done = gathered.identity.at("frames").at("count").get<std::size_t>();
            } catch (const nlohmann::json::exception&) {
            }
            s.state = exclusiveHeld ? "running" : "complete";
            s.note = exclusiveHeld ? "gathered; a bake holds the folder (a resume or a gather checking it)"
                                   : "gathered (bake.json)";
            return true;
        }
    }
    // A bake.json that exists but does not read is noted, and the parts' records decide the state
    // instead. The later notes are set only when this one is empty, so it is not overwritten.
    if (sidecarRead != FileRead::Absent) s.note = "bake.json is damaged: " + why;

    const std::string partsDir = io::JoinPath(dir, kPartsFolder);
    std::vector<PartOf> recorded;
    if (!listRecordedParts(partsDir, recorded, error)) return false;
    std::optional<int> split = chosenSplit(recorded);
    // The submitted split wins over the one inferred from the records, so parts that have not
    // recorded anything are listed too.
    if (farmed && farmRecord.parts > 0) split = farmRecord.parts;
    if (!split) {
        if (farmed || exclusiveHeld) {
            // Without a split there are no parts to list, so the state rests on the folder's lock
            // and the live jobs alone.
            s.state = exclusiveHeld || !s.live.empty() ? "running" : "incomplete";
            if (s.note.empty()) s.note = "no part has recorded a frame yet";
            s.frames = farmed ? farmRecord.frames : 0;
            return true;
        }
        error = io::quote(dir) + " holds no bake: no bake.json, no records in " + io::quote(partsDir);
        return false;
    }
    s.parts = *split;

    // The plan from the first header that reads.
    BakePlan plan;
    bool planned = false;
    // Any part's header will do, as it describes the whole bake. Each part's record is tried
    // before its journal, and a file that cannot be read or planned from is passed over without a
    // message.
    for (int k = 1; k <= *split && !planned; ++k) {
        for (const char* name : {".json", ".journal"}) {
            nlohmann::ordered_json identity;
            std::vector<std::string> files;
            std::string ignored;
            const std::string path = io::JoinPath(partsDir, partStem({k, *split}) + name);
            std::string headerText;
            if (readBoundedFile(path, recordBound(1u << 17), headerText, ignored) != FileRead::Read) continue;
            if (parseRecordHeader(headerText, path, identity, files, ignored) == FileRead::Read &&
                planOf(identity, dir, plan)) {
                planned = true;
                break;
            }
        }
    }
    // Without a plan, the farm's record still gives the total, though no part's record can be read
    // then.
    s.frames = planned ? plan.selection.frames.size() : farmed ? farmRecord.frames : 0;

    std::optional<double> earliest, latest;
    bool anyRunning = exclusiveHeld;
    for (int k = 1; k <= *split; ++k) {
        PartStatus p;
        p.part = {k, *split};
        // The frames are divided only when there is at least one for each part.
        if (s.frames >= std::size_t(*split)) {
            const FrameSpan span = framesOfPart(s.frames, p.part);
            p.planned = span.size();
            if (planned) p.frames = framesText(plan, span);
        }
        // The lock is asked before the record is read. In the other order, a part that finished in
        // between would show an incomplete record and a free lock, and be called missing.
        const bool running = lockHeld(io::JoinPath(partsDir, partLockName(p.part)), false);
        PartRecord record;
        // With no plan the record is taken as absent, so the part can only come out as running or
        // missing.
        const FileRead read = planned ? readPartRecord(partsDir, p.part, plan, record, p.why) : FileRead::Absent;
        if (read == FileRead::Read) {
            p.recorded = record.frames.size();
            for (const FrameResult& f : record.frames) {
                for (const OutputRecord& o : f.outputs) {
                    // One file stands for each frame: the first output written per frame is timed
                    // and the break skips the others. A file that is gone gives no time but its
                    // frame still counts as recorded.
                    if (!outputRow(o.kind).perFrame) continue;
                    const int number = plan.selection.frames[std::size_t(f.index)].number;
                    if (const std::optional<double> t = modified(io::JoinPath(dir, frameOutputName(o.kind, number, plan.digits)))) {
                        earliest = std::min(earliest.value_or(*t), *t);
                        latest = std::max(latest.value_or(*t), *t);
                    }
                    break;
                }
            }
        }
        // Running comes first because a record still being written may read as incomplete or
        // damaged. Finished needs both the record's own complete mark and the planned number of
        // frames.
        if (running)
            p.state = "running";
        else if (read == FileRead::Read && record.complete && p.recorded == p.planned)
            p.state = "finished";
        else if (read == FileRead::Damaged || read == FileRead::Refused)
            p.state = "damaged";
        else
            p.state = "missing";
        // The reader may leave a reason for other results as well; only damage is explained to the
        // user.
        if (p.state != "damaged") p.why.clear();
        anyRunning |= running;
        s.done += p.recorded;
        s.list.push_back(p);
    }
    // The rate over the time the frames' files span, up to now while it runs;
    // none over less than a second, which the files' times do not measure.
    if (earliest && s.done > 1) {
        // With 100 frames done and the oldest file at -50, a running bake gives 100 / 50 = 2
        // frames/s. If nothing runs and the newest is at -10, the span is 40 s and the rate 2.5,
        // so idle time since the last frame does not lower it.
        const double span = (anyRunning ? 0.0 : *latest) - *earliest;
        if (span >= 1.0) s.rate = double(s.done) / span;
    }
    // At 2 frames/s with 100 of 300 frames done this gives 100 s. The comparison keeps the
    // unsigned subtraction from wrapping round.
    if (s.rate && anyRunning && s.frames >= s.done) s.left = double(s.frames - s.done) / *s.rate;
    // A job that is only pending makes the bake running too, but holds no lock, so it brings no
    // estimate of the time left.
    s.state = anyRunning || !s.live.empty() ? "running" : "incomplete";
    if (s.note.empty() && s.state == "incomplete" && s.done == s.frames && s.frames > 0)
        s.note = "every part finished; the gather has not run";
    return true;
}

std::string fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The keys come out in the order they are added here, since ordered_json keeps it. Optional keys
// (note, why, jobsUnknown) are left out when empty, while the two rates are always present.
nlohmann::ordered_json statusJson(const Status& s) {
    nlohmann::ordered_json doc;
    doc["folder"] = s.folder;
    doc["state"] = s.state;
    if (!s.note.empty()) doc["note"] = s.note;
    doc["parts"] = s.parts;
    doc["frames"] = {{"planned", s.frames}, {"done", s.done}};
    doc["framesPerSecond"] = s.rate ? nlohmann::ordered_json(*s.rate) : nlohmann::ordered_json(nullptr);
    doc["secondsLeft"] = s.left ? nlohmann::ordered_json(*s.left) : nlohmann::ordered_json(nullptr);
    doc["partList"] = nlohmann::ordered_json::array();
    for (const PartStatus& p : s.list) {
        nlohmann::ordered_json part = {{"part", p.part.text()},
                                       {"frames", p.frames},
                                       {"planned", p.planned},
                                       {"recorded", p.recorded},
                                       {"state", p.state}};
        if (!p.why.empty()) part["why"] = p.why;
        doc["partList"].push_back(part);
    }
    doc["jobs"] = nlohmann::ordered_json::array();
    for (const FarmJob& j : s.jobs) {
        // squeue lists only jobs pending or running, so a job it does not name has ended, provided
        // it answered at all.
        std::string state = s.jobsWhy.empty() ? "ended" : "unknown";
        for (const LiveJob& l : s.live)
            if (l.id == j.id) state = l.states;
        doc["jobs"].push_back({{"id", j.id}, {"role", j.role}, {"round", j.round}, {"state", state}});
    }
    if (!s.jobsWhy.empty()) doc["jobsUnknown"] = s.jobsWhy;
    return doc;
}

std::string statusText(const Status& s) {
    std::string text = io::quote(s.folder) + ": " + s.state;
    if (s.parts > 0) text += ", " + std::to_string(s.parts) + (s.parts == 1 ? " part" : " parts");
    if (!s.note.empty()) text += "; " + s.note;
    text += "\n";
    for (const PartStatus& p : s.list) {
        text += "part " + p.part.text() + (p.frames.empty() ? "" : " (" + p.frames + ")") + ": " + std::to_string(p.recorded) + " of " + std::to_string(p.planned) +
                " frames recorded, " + p.state;
        if (!p.why.empty()) text += " (" + p.why + ")";
        text += "\n";
    }
    text += "frames: " + std::to_string(s.done) + " of " + std::to_string(s.frames) + " done";
    if (s.rate) text += ", " + fixed(*s.rate) + " frames/s";
    if (s.left) text += ", about " + fixed(*s.left) + " s left";
    text += "\n";
    if (!s.jobs.empty()) {
        text += "jobs:";
        for (const FarmJob& j : s.jobs) {
            std::string state = s.jobsWhy.empty() ? "ended" : "state unknown";
            for (const LiveJob& l : s.live)
                if (l.id == j.id) state = l.states;
            text += " " + j.role + " " + j.id + " (" + state + ")";
            // Compares addresses to find the last job, which works because the loop variable is a
            // reference into the vector.
            if (&j != &s.jobs.back()) text += ",";
        }
        text += "\n";
        if (!s.jobsWhy.empty()) text += "jobs' states unknown: " + s.jobsWhy + "\n";
    }
    return text;
}

}  // namespace

std::string farmStatusUsage() {
    return "usage: pelagon farm status [--json] DIR\n"
           "\n"
           "How far the bake in DIR has got, from the folder's records alone (no\n"
           "scheduler needed; a bake on one machine is part 1 of 1): per part, the\n"
           "frames its record or journal holds of the frames it bakes, and whether it\n"
           "is running (its lock held), finished, missing (frames not recorded, no\n"
           "process at it) or damaged; the whole bake's frames done, frames per second\n"
           "(over the times of the frames' files, a second or more) and an estimated\n"
           "time left; and, where DIR.farm/jobs.json lists a farm bake's jobs, their\n"
           "states as squeue gives them. A gathered folder is complete once its\n"
           "bake.json reads.\n"
           "\n"
           "options:\n"
           "  --json                 one JSON document instead of lines: folder, state,\n"
           "                         parts, frames {planned, done}, framesPerSecond,\n"
           "                         secondsLeft, partList [{part, planned, recorded,\n"
           "                         state, why}], jobs [{id, role, round, state}]\n"
           "\n"
           "exit status: 0 the bake is complete (gathered), 1 something is missing or\n"
           "damaged and nothing runs (or no bake in DIR), 2 bad options, 3 it runs (a\n"
           "part, a gather or a bake holds its lock, or a farm job is pending or running)\n";
}

// Standard output gets the whole report in one write, and the exit code carries the state for
// callers that do not read it.
int runFarmStatus(Invocation& call) {
    bool json = false;
    std::string dir;
    OptionParser options;
    options.flag("--json", json);
    options.positional("DIR", dir);
    if (std::optional<int> done = call.parse(options)) return *done;
    Status s;
    std::string error;
    // The path is made absolute first because the farm folder's name is formed by appending to it,
    // which a final slash would spoil.
    if (!readStatus(absolutePath(dir), s, error)) return call.fail(error);
    const std::string text = json ? statusJson(s).dump(1) + "\n" : statusText(s);
    std::fwrite(text.data(), 1, text.size(), call.out);
    std::fflush(call.out);
    // What is neither complete nor running is incomplete and ends as a failure, even when every
    // part finished and only the gather is left.
    return s.state == "complete" ? kExitSuccess : s.state == "running" ? kExitRunning : kExitFailure;
}

}  // namespace pelagon::tool
