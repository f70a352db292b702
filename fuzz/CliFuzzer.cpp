// The pelagon command line: any argument vector through the subcommand table and
// each subcommand's options, run for real in a scratch folder. The input is the
// arguments separated by NUL bytes. Promises checked: the exit code is 0, 1 or 2,
// and nothing is left behind but the files a successful run writes.
//
// So that nothing is written outside the scratch folder and no run spends
// seconds, the harness skips arguments that hold a '/' (paths elsewhere, other
// modules), skips grid exponents above 5, and gives mesh a grid exponent of 3
// when the arguments name no grid and no scene.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "tools/cli/Numbers.h"
#include "tools/cli/ParameterOptions.h"
#include "tools/cli/Subcommand.h"
#include "tools/pelagon/InfoCommand.h"
#include "tools/pelagon/MeshCommand.h"
#include "tools/pelagon/SceneCommands.h"

using namespace pelagon;

namespace {

const cli::Subcommand kCommands[] = {
    {"mesh", tool::meshSummary, tool::meshUsage, tool::runMesh},
    {"scene new", tool::sceneNewSummary, tool::sceneNewUsage, tool::runSceneNew},
    {"scene show", tool::sceneShowSummary, tool::sceneShowUsage, tool::runSceneShow},
    {"info", tool::infoSummary, tool::infoUsage, tool::runInfo},
};
const cli::Program kProgram = {"pelagon", "0.0.0-fuzz", "procedural animated ocean surface"};

constexpr std::size_t kMaxArguments = 32;
constexpr long long kMaxFuzzGridSubs = 5;

std::filesystem::path scratch;
std::FILE* sink = nullptr;

std::vector<std::string> argumentsOf(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args{"pelagon"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (!current.empty()) args.push_back(current);
    return args;
}

// Whether the harness runs these arguments, adding the small grid where none is given.
bool admit(std::vector<std::string>& args) {
    if (args.size() > kMaxArguments) return false;
    const std::string gridOption = cli::parameterOption(cli::parameterOf(&cli::ParameterValues::gridSubs));
    bool grid = false, scene = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.find('/') != std::string::npos) return false;
        if (a == "--") break;
        const std::string name = a.substr(0, a.find('='));
        if (name == "--scene") scene = true;
        if (name != gridOption) continue;
        grid = true;
        std::string value;
        if (a.size() > name.size()) {
            value = a.substr(name.size() + 1);
        } else if (i + 1 < args.size()) {
            value = args[i + 1];
        }
        if (auto v = cli::parseInteger(value, -(1LL << 62), 1LL << 62); v && *v > kMaxFuzzGridSubs) return false;
    }
    if (args.size() > 1 && args[1] == "mesh" && !grid && !scene) args.insert(args.begin() + 2, gridOption + "=3");
    return true;
}

// Empties the scratch folder; true when it held nothing.
bool clearScratch() {
    bool empty = true;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(scratch, ec)) {
        empty = false;
        std::filesystem::remove_all(entry.path(), ec);
    }
    return empty;
}

// The fuzzer reads its flags after this target's initialisation, which leaves
// the folder it started in: corpus folders and the paths of artifacts and
// dictionaries become absolute, and crash files go to the starting folder.
void anchorPaths(int* argc, char*** argv, const std::filesystem::path& start) {
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    const char* const pathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict="};
    bool artifactPrefix = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        if (i > 0 && !arg.empty() && arg[0] != '-' && arg[0] != '/') arg = (start / arg).string();
        for (const char* flag : pathFlags) {
            const std::string f = flag;
            if (arg.rfind(f, 0) == 0 && arg.size() > f.size() && arg[f.size()] != '/') {
                arg = f + (start / arg.substr(f.size())).string();
            }
        }
        artifactPrefix = artifactPrefix || arg.rfind("-artifact_prefix=", 0) == 0;
        texts.push_back(arg);
    }
    if (!artifactPrefix) texts.push_back("-artifact_prefix=" + start.string() + "/");
    for (std::string& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(texts.size());
    *argv = pointers.data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::keepModuleLoaded();
    anchorPaths(argc, argv, std::filesystem::current_path());
    // The subcommands find the module through PELAGON_PLUGIN, as in a test.
    setenv("PELAGON_PLUGIN", fuzz::pluginPath().c_str(), 1);
    // A memory file system where there is one, so that the files' syncs cost nothing.
    std::error_code ec;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                                                : std::filesystem::temp_directory_path();
    std::string pattern = (base / "pelagon-fuzz-cli-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("fuzz: mkdtemp");
        std::abort();
    }
    scratch = pattern;
    if (chdir(scratch.c_str()) != 0) {
        std::perror("fuzz: chdir");
        std::abort();
    }
    std::atexit([] {
        clearScratch();
        std::error_code e;
        std::filesystem::remove(scratch, e);
    });
    // Messages and "--out -" go nowhere.
    sink = std::fopen("/dev/null", "w");
    const int null = open("/dev/null", O_WRONLY);
    if (!sink || null < 0 || dup2(null, STDOUT_FILENO) < 0) {
        std::perror("fuzz: /dev/null");
        std::abort();
    }
    close(null);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args = argumentsOf(data, size);
    if (!admit(args)) return 0;
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const int code = cli::dispatch(kProgram, kCommands, std::size(kCommands), static_cast<int>(args.size()),
                                   argv.data(), sink, sink);
    fuzz::require(code == cli::kExitSuccess || code == cli::kExitFailure || code == cli::kExitUsage,
                  "exit code 0, 1 or 2", std::to_string(code));
    const bool nothingLeft = clearScratch();
    // Only a successful run writes, and never a temporary that stays.
    fuzz::require(code == cli::kExitSuccess || nothingLeft, "a failed run leaves no file");
    return 0;
}
