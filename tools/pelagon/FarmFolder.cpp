/*
 * Keeps the record of a farm bake's jobs as JSON, runs Slurm's command line tools and parses their
 * output, and quotes words for the shell and for sbatch. The Slurm functions share one pattern:
 * they call runExternal, check the exit status and then the text, and return an empty optional
 * when either is unusable, most of them with a reason made by refusal(). Job ids are held to plain
 * digits both when sbatch prints them and when the record is read back. Splitting parts into
 * arrays is plain arithmetic that needs neither the disk nor the cluster.
 */
#include "tools/pelagon/FarmFolder.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "io/FileNames.h"
#include "io/AtomicFile.h"
#include "io/MessageText.h"
#include "tools/pelagon/ExternalCommand.h"

namespace pelagon::tool {
namespace {

constexpr const char* kRecordName = "jobs.json";
constexpr const char* kRecordFormat = "pelagon-farm-jobs";
constexpr std::uintmax_t kRecordBound = 16u << 20;

// text without the white space at its end.
std::string trimmedEnd(std::string text) {
    while (!text.empty() && std::strchr(" \t\r\n", text.back()) != nullptr) text.pop_back();
    return text;
}

// Why a scheduler's command gave nothing: its first line of complaint, or its
// exit code; when it exited 0, what it printed instead (escaped and cut, as any
// text a message quotes).
std::string refusal(const CommandResult& r, const char* program, const char* wanted) {
    // runFarmSubmit looks for the words "cannot run" at the start of this text to choose its
    // message, so the two have to be changed together.
    if (!r.started) return std::string("cannot run ") + program + ": " + r.error;
    if (r.status == 0) {
        const std::string printed = trimmedEnd(r.out.empty() ? r.err : r.out);
        return std::string("it exited with code 0 but printed ") +
               (printed.empty() ? std::string("nothing") : std::string("no ") + wanted + ": " + io::excerpt(printed));
    }
    // With no newline, find returns npos and the whole of the error output is taken. A blank first
    // line falls through to the exit code.
    const std::string text = trimmedEnd(r.err.substr(0, r.err.find('\n')));
    if (!text.empty()) return io::excerpt(text);
    return r.status < 0 ? "it was killed" : "it exited with code " + std::to_string(r.status);
}

// Empty text does not count as a number. An id such as "12_3" is refused, as is anything that
// begins with '-'.
bool digitsOnly(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

// Only a short list of characters goes unquoted; all others, such as spaces, '$' or '~', lead to
// single quotes, in which the shell expands nothing. A single quote closes the quoting, is written
// escaped and opens it again: it's becomes 'it'\''s'. An empty word becomes '' so that it still
// counts as an argument.
std::string shellWord(const std::string& word) {
    bool plain = !word.empty();
    for (char c : word) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::string("_./:=@%+,-").find(c) != std::string::npos;
        plain &= ok;
    }
    if (plain) return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string commandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& a : argv) line += (line.empty() ? "" : " ") + shellWord(a);
    return line;
}

std::string sbatchPath(const std::string& path) {
    // Slurm replaces patterns such as %j in a path, so a literal '%' is doubled. A backslash
    // anywhere in the path turns that replacement off, and then a doubled '%' would stay doubled,
    // so it is left single.
    const bool patternsOff = path.find('\\') != std::string::npos;
    std::string word = "\"";
    for (char c : path) {
        if (c == '\\')
            word += "\\\\\\\\";  // sbatch reads two, Slurm opens one
        else if (c == '"')
            word += "\\\"";
        else if (c == '%' && !patternsOff)
            word += "%%";
        else
            word += c;
    }
    return word + "\"";
}

std::string absolutePath(const std::string& path) {
    std::error_code failed;
    // Resolved by text only: "out/./x/" in /work becomes "/work/out/x", without following symbolic
    // links. The trailing slash is removed so that a suffix can be added to the name, while "/"
    // alone stays.
    std::filesystem::path p = std::filesystem::absolute(path, failed).lexically_normal();
    std::string text = p.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool readFarmRecord(const std::string& farm, FarmRecord& record, std::string& error) {
    // Cleared first because the caller tells a missing record from a damaged one by whether error
    // is empty when this returns false. After a false return, record may be partly filled and
    // should not be used.
    error.clear();
    const std::string path = io::JoinPath(farm, kRecordName);
    std::error_code failed;
    // symlink_status does not follow links, so a link in place of the record is refused as not a
    // regular file.
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, failed);
    if (status.type() == std::filesystem::file_type::not_found) return false;
    auto damaged = [&](const std::string& why) {
        error = io::quote(path) + ": " + why;
        return false;
    };
    if (!std::filesystem::is_regular_file(status)) return damaged("not a regular file");
    // When the size cannot be read, file_size returns the largest possible value, so that case is
    // refused here too, before anything is loaded into memory.
    if (std::filesystem::file_size(path, failed) > kRecordBound) return damaged("larger than 16 MiB");
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) return damaged("cannot be read");
    // Exceptions are turned off for the parse; bad text gives a discarded value, which the next
    // line tests.
    const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return damaged("not valid JSON");
    // Type and range are checked before the cast, so a negative or oversized number never reaches
    // the narrower target field.
    auto count = [&](const char* name, auto& target, long long hi) {
        const auto it = doc.find(name);
        if (it == doc.end() || !it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > hi)
            return false;
        target = static_cast<std::remove_reference_t<decltype(target)>>(it->get<long long>());
        return true;
    };
    if (doc.value("format", std::string()) != kRecordFormat || !doc.contains("formatVersion") ||
        doc["formatVersion"] != 1)
        return damaged("not a farm record of this program");
    // An arraySize of 0 is refused because partArrays divides by it.
    if (!count("parts", record.parts, 100000000) || record.parts < 1 || !count("frames", record.frames, 1ll << 40) ||
        !count("arraySize", record.arraySize, 1 << 30) || record.arraySize < 1 ||
        !count("retries", record.retries, 1000))
        return damaged("its parts, frames, arraySize or retries are not counts");
    const auto jobs = doc.find("jobs");
    if (jobs == doc.end() || !jobs->is_array()) return damaged("jobs: is not a list");
    record.jobs.clear();
    for (const nlohmann::json& j : *jobs) {
        FarmJob job;
        if (!j.is_object() || !j.contains("id") || !j["id"].is_string() || !digitsOnly(j["id"]) ||
            !j.contains("role") || !j["role"].is_string() || !j.contains("round") || !j["round"].is_number_integer())
            return damaged("jobs: an entry is not {\"id\", \"role\", \"round\"}");
        job.id = j["id"];
        job.role = j["role"];
        job.round = j["round"];
        if ((job.role != "parts" && job.role != "gather") || job.round < 0)
            return damaged("jobs: an entry's role or round is not one a farm bake writes");
        record.jobs.push_back(job);
    }
    return true;
}

// The keys and the version number must match what readFarmRecord checks, or the next submission to
// the folder will be refused as having a damaged record.
bool writeFarmRecord(const std::string& farm, const FarmRecord& record, std::string& error) {
    nlohmann::ordered_json doc;
    doc["format"] = kRecordFormat;
    doc["formatVersion"] = 1;
    doc["parts"] = record.parts;
    doc["frames"] = record.frames;
    doc["arraySize"] = record.arraySize;
    doc["retries"] = record.retries;
    doc["jobs"] = nlohmann::ordered_json::array();
    for (const FarmJob& job : record.jobs)
        doc["jobs"].push_back({{"id", job.id}, {"role", job.role}, {"round", job.round}});
    return io::WriteFileAtomically(io::JoinPath(farm, kRecordName), doc.dump(1) + "\n", error);
}

std::optional<std::string> submitJob(const std::vector<std::string>& arguments, std::string& why) {
    std::vector<std::string> argv{"sbatch", "--parsable"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const CommandResult r = runExternal(argv);
    // "12345" or "12345;cluster"
    const std::string id = r.out.substr(0, r.out.find_first_of(";\n"));
    if (r.started && r.status == 0 && digitsOnly(id)) return id;
    why = refusal(r, "sbatch", "job id");
    return std::nullopt;
}

std::optional<std::vector<LiveJob>> liveJobs(const std::vector<std::string>& ids, std::string& why) {
    // Every job the cluster has not ended: its own id, its array's id and its
    // state. A pending array is one line under the array's id.
    const CommandResult r = runExternal({"squeue", "--noheader", "--array", "--format=%A %F %T"});
    if (!r.started || r.status != 0) {
        why = refusal(r, "squeue", "jobs");
        return std::nullopt;
    }
    std::map<std::string, std::map<std::string, int>> states;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string own, array, state;
        if (!(words >> own >> array >> state)) continue;
        for (const std::string& id : ids) {
            // A line counts once for an id even when it matches in both columns. For id 100, one
            // PENDING line and two RUNNING lines end up as "PENDING, RUNNING 2", in the map's
            // alphabetical order.
            if (id == own || id == array) ++states[id][state];
        }
    }
    std::vector<LiveJob> live;
    for (const std::string& id : ids) {
        const auto it = states.find(id);
        if (it == states.end()) continue;
        std::string text;
        for (const auto& [state, n] : it->second)
            text += (text.empty() ? "" : ", ") + state + (n > 1 ? " " + std::to_string(n) : "");
        live.push_back({id, text});
    }
    return live;
}

std::optional<int> maxArraySize(std::string& why) {
    const CommandResult r = runExternal({"scontrol", "show", "config"});
    if (r.started && r.status == 0) {
        std::istringstream lines(r.out);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.compare(0, 12, "MaxArraySize") != 0) continue;
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos) break;
            std::string value = trimmedEnd(line.substr(equals + 1));
            value.erase(0, value.find_first_not_of(' '));
            // At most nine digits fit in an int, so the stoi below cannot overflow and throw.
            if (!digitsOnly(value) || value.size() > 9) break;
            return std::stoi(value);
        }
        why = "scontrol show config names no MaxArraySize";
        return std::nullopt;
    }
    why = refusal(r, "scontrol", "configuration");
    return std::nullopt;
}

std::optional<int> largestNodeCpus(const std::string& partition) {
    std::vector<std::string> command = {"sinfo", "--noheader", "--format=%c"};
    if (!partition.empty()) command.push_back("--partition=" + partition);
    const CommandResult r = runExternal(command);
    // No reason is passed back: the caller only uses this number to lower a default and goes on
    // without it.
    if (!r.started || r.status != 0) return std::nullopt;
    // One line per group of nodes alike: "2", or "4+" where they differ.
    std::optional<int> most;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        line = trimmedEnd(line);
        if (!line.empty() && line.back() == '+') line.pop_back();
        // Lines that are not a number of at most six digits are skipped. From "2" and "4+" the
        // result is 4; if no line is usable it stays empty.
        if (!digitsOnly(line) || line.empty() || line.size() > 6) continue;
        most = std::max(most.value_or(0), std::stoi(line));
    }
    return most;
}

// Expects part numbers from 1 upwards in ascending order, with gaps allowed, and an arraySize of
// at least 1. Each array covers a fixed block of numbers, so a part's offset and task index do not
// depend on which other parts are listed.
std::vector<PartArray> partArrays(const std::vector<int>& parts, int arraySize) {
    std::vector<PartArray> arrays;
    for (std::size_t i = 0; i < parts.size();) {
        // Integer division rounds down to the block's start: with an arraySize of 1000, part 1000
        // gives 0 and part 1001 gives 1000.
        const int first = (parts[i] - 1) / arraySize * arraySize;
        PartArray array{first, ""};
        // Runs of consecutive parts of this array as ranges.
        while (i < parts.size() && parts[i] <= first + arraySize) {
            std::size_t j = i;
            while (j + 1 < parts.size() && parts[j + 1] == parts[j] + 1 && parts[j + 1] <= first + arraySize) ++j;
            // Indices are relative to the block. Parts 3, 4, 7 and 1001 with an arraySize of 1000
            // give "3-4,7" at offset 0 and then "1" at offset 1000.
            const std::string from = std::to_string(parts[i] - first), to = std::to_string(parts[j] - first);
            array.indices += (array.indices.empty() ? "" : ",") + (i == j ? from : from + "-" + to);
            i = j + 1;
        }
        arrays.push_back(array);
    }
    return arrays;
}

std::string jobList(const std::vector<std::string>& ids) {
    std::string text = ids.size() == 1 ? "job " : "jobs ";
    // Three ids read "jobs 1, 2 and 3", with "and" only before the last.
    for (std::size_t i = 0; i < ids.size(); ++i)
        text += (i == 0 ? "" : i + 1 == ids.size() ? " and " : ", ") + ids[i];
    return text;
}

}  // namespace pelagon::tool
