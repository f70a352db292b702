// The shipped files as images: machine type, exports, imported libraries.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>

#include "tests/windows/PeImage.h"
#include "tests/windows/WindowsModule.h"

namespace pelagon::test {
namespace {

// The folder of the running test program: the build's bin/, where the
// deliverable, the SDK library and pelagon.exe sit side by side.
std::string binFolder() {
    char path[MAX_PATH];
    std::string p(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
    // The last separator stays in the result, so a file name can be appended directly:
    // C:\build\bin\tests.exe gives C:\build\bin\.
    return p.substr(0, p.find_last_of("\\/") + 1);
}

std::string lower(std::string s) {
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A library counts as the system's when a file of that name lies in the system directory. Windows
// looks file names up without regard to case, so the name can be passed as the import table spells
// it.
bool isSystemLibrary(const std::string& name) {
    char dir[MAX_PATH];
    std::string path(dir, GetSystemDirectoryA(dir, MAX_PATH));
    return GetFileAttributesA((path + "\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

PeImage read(const std::string& file) {
    PeImage image;
    std::string error;
    // EXPECT, not ASSERT, because ASSERT needs a void function; after a failure the test goes on
    // with whatever was filled in.
    EXPECT_TRUE(ReadPeImage(binFolder() + file, image, error)) << error;
    return image;
}

TEST(ModuleImage, IsALibraryForTheMachineOfTheBuild) {
    PeImage image = read(kModuleFile);
    EXPECT_TRUE(image.library);
    if (kRelease6) {
        EXPECT_EQ(image.machine, IMAGE_FILE_MACHINE_I386);
        EXPECT_FALSE(image.pe32Plus);
    } else {
        EXPECT_EQ(image.machine, IMAGE_FILE_MACHINE_AMD64);
        EXPECT_TRUE(image.pe32Plus);
    }
}

TEST(ModuleImage, ExportsExactlyTheFourFunctionsUndecoratedAtOrdinalsOneToFour) {
    PeImage image = read(kModuleFile);
    // ReadPeImage lists named exports in the order of the name table, which is alphabetical and
    // puts LibClassDesc before LibDescription, so they are put in ordinal order first.
    std::sort(image.exports.begin(), image.exports.end(),
              [](const PeExport& a, const PeExport& b) { return a.ordinal < b.ordinal; });
    const char* const expected[] = {"LibDescription", "LibNumberClasses", "LibClassDesc", "LibVersion"};
    // Stops here on a wrong count, because the loop indexes four entries. An export without a name
    // counts too.
    ASSERT_EQ(image.exports.size(), 4u);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(image.exports[i].ordinal, i + 1);
        EXPECT_EQ(image.exports[i].name, expected[i]) << "ordinal " << i + 1;
    }
}

TEST(ModuleImage, ShippedFilesImportOnlySystemLibrariesAndTheSdk) {
    for (const char* file : {kModuleFile, "pelagonsdk.dll", "pelagon.exe"}) {
        SCOPED_TRACE(file);
        PeImage image = read(file);
        // With an empty list the loop below would pass without checking anything.
        EXPECT_FALSE(image.imports.empty());
        for (const std::string& name : image.imports) {
            EXPECT_TRUE(lower(name) == "pelagonsdk.dll" || isSystemLibrary(name))
                << name << " is neither a system library nor the SDK";
        }
    }
}

TEST(ModuleImage, TheLibraryLinksTheSdkAndInTheRelease6BuildTheCommonControls) {
    PeImage image = read(kModuleFile);
    std::vector<std::string> names;
    for (const std::string& n : image.imports) names.push_back(lower(n));
    auto imports = [&](const char* n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    EXPECT_TRUE(imports("pelagonsdk.dll"));
    EXPECT_TRUE(imports("user32.dll")) << "the string loader";
    // Compared in both directions: release 9 must not import it.
    EXPECT_EQ(imports("comctl32.dll"), kRelease6);
}

}  // namespace
}  // namespace pelagon::test
