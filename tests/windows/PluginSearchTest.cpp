// Which file --plugin NAME loads: the file named, a name without a folder being
// one in the current folder, never one the system's search would find beside
// the program, in the system folder or on PATH; folders and devices refused
// unopened, files that are no plug-in refused from their headers and exports.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/HeadlessHost.h"
#include "tests/windows/WindowsModule.h"

namespace pelagon::test {
namespace {

namespace fs = std::filesystem;

std::string loadedFrom(HINSTANCE module) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return fs::path(std::wstring(path, n)).string();
}

// A scratch folder of this run, the current folder while a test runs:
//   here\copy.dlo, here\noext (copies of the deliverable; beside noext a text
//   file noext.dll), here\notes.txt, here\half.dlo (the first half of the
//   deliverable), here\sub\inner.dlo, and other\other.dlo.
class PluginSearch : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        root = fs::path(temp) / ("pelagon-plugin-search-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(root);
        const fs::path program = fs::path(host::ProgramPath()).parent_path();
        deliverable = program / kModuleFile;
        here = root / "here";
        fs::create_directories(here / "sub");
        fs::create_directories(root / "other");
        for (const fs::path& copy : {here / "copy.dlo", here / "noext", here / "sub" / "inner.dlo",
                                     root / "other" / "other.dlo"}) {
            fs::copy_file(deliverable, copy);
        }
        std::ofstream(here / "noext.dll") << "not a module\n";
        std::ofstream(here / "notes.txt") << "not a module\n";
        std::ifstream whole(deliverable, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
        std::ofstream(here / "half.dlo", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        GetCurrentDirectoryA(MAX_PATH, previous);
        ASSERT_TRUE(SetCurrentDirectoryA(here.string().c_str()));
    }
    void TearDown() override {
        SetCurrentDirectoryA(previous);
        fs::remove_all(root);
    }

    fs::path root, here, deliverable;
    char previous[MAX_PATH] = "";
};

TEST_F(PluginSearch, LoadsTheFileNamedAndOnlyThatOne) {
    const std::string absolute = (root / "other" / "other.dlo").string();
    const struct {
        std::string name;
        fs::path file;  // the module loaded from it
    } cases[] = {
        {"copy.dlo", here / "copy.dlo"},
        {".\\copy.dlo", here / "copy.dlo"},
        {"sub\\inner.dlo", here / "sub" / "inner.dlo"},
        {"sub/inner.dlo", here / "sub" / "inner.dlo"},
        {"..\\other\\other.dlo", root / "other" / "other.dlo"},
        {absolute, root / "other" / "other.dlo"},
        // Beside the program, by its full path.
        {deliverable.string(), deliverable},
        // Not noext.dll, which the loader would add an extension for.
        {"noext", here / "noext"},
    };
    for (const auto& c : cases) {
        host::HeadlessHost host;
        std::string error;
        ASSERT_TRUE(host.LoadPlugin(c.name, error)) << c.name << ": " << error;
        const host::PluginModule& module = *host.Modules().front();
        EXPECT_TRUE(fs::equivalent(loadedFrom(module.Handle()), c.file)) << c.name << ": " << loadedFrom(module.Handle());
        EXPECT_EQ(module.Version(), Module().Version()) << c.name;
    }
}

TEST_F(PluginSearch, RefusesWhatIsNotAModuleInTheCurrentFolderInTheLinuxProgramsWords) {
    const struct {
        std::string name;
        std::string problem;  // after "NAME: cannot load the plug-in module: "
        bool start = false;   // the problem begins so (the rest names the file's sizes)
    } cases[] = {
        // Found by the system's search, but in no folder named.
        {"kernel32.dll", "No such file or directory"},
        {"version.dll", "No such file or directory"},
        {kModuleFile, "No such file or directory"},  // beside the program
        {"pelagonsdk.dll", "No such file or directory"},
        {"missing.dlo", "No such file or directory"},
        {"nofolder\\x.dlo", "No such file or directory"},
        {"", "No such file or directory"},
        {"sub", "is a folder"},
        {"..\\other", "is a folder"},
        {"NUL", "not a regular file but a character device"},
        {"COM1", "not a regular file but a character device"},
        // What the file shows it is not, before the loader runs any of it.
        {"notes.txt", "not a Windows module (no MZ header)"},
        {"half.dlo", "truncated: section ", true},
    };
    for (const auto& c : cases) {
        host::HeadlessHost host;
        std::string error;
        EXPECT_FALSE(host.LoadPlugin(c.name, error)) << c.name;
        const std::string expected = c.name + ": cannot load the plug-in module: " + c.problem;
        EXPECT_EQ(c.start ? error.substr(0, expected.size()) : error, expected);
        EXPECT_TRUE(host.Modules().empty()) << c.name;
    }
}

}  // namespace
}  // namespace pelagon::test
