// The version resource, read back through the system's version functions: in
// the release-9 library with its fixed part and strings, in the release-6 one
// absent.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/windows/WindowsModule.h"

namespace pelagon::test {
namespace {

constexpr WORD kVersionLanguage = 0x0813;
constexpr WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// Empty both when the file has no version resource and when reading it fails, so callers need one
// check. This goes through the file on disk, whereas findVersion searches the loaded module.
std::vector<char> versionInfo() {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(ModulePath().c_str(), &ignored);
    std::vector<char> data(size);
    if (size != 0 && !GetFileVersionInfoA(ModulePath().c_str(), 0, size, data.data())) data.clear();
    return data;
}

bool findVersion(WORD language) {
    // A version resource has the fixed id 1.
    return FindResourceExA(ModuleHandle(), RT_VERSION, MAKEINTRESOURCEA(1), language) != nullptr;
}

TEST(VersionResource, IsFiledOnlyInTheRelease9LibraryUnderLanguage0813) {
    // Compared in both directions: present in release 9, absent in release 6.
    EXPECT_EQ(findVersion(kVersionLanguage), !kRelease6);
    EXPECT_FALSE(findVersion(kUsEnglish));
    if (kRelease6) {
        DWORD ignored = 0;
        // A size of zero is how the system reports that there is no version information.
        EXPECT_EQ(GetFileVersionInfoSizeA(ModulePath().c_str(), &ignored), 0u);
    }
    // The dialog and the strings are US English in both.
    EXPECT_NE(FindResourceExA(ModuleHandle(), RT_DIALOG, MAKEINTRESOURCEA(102), kUsEnglish), nullptr);
}

TEST(VersionResource, FixedPartAndTranslation) {
    if (kRelease6) GTEST_SKIP() << "the release-6 library has no version resource";
    std::vector<char> info = versionInfo();
    // Ends the test before the queries below are given an empty block.
    ASSERT_FALSE(info.empty());

    // VerQueryValueA returns pointers into info rather than copies, so info has to outlive them
    // and nothing is freed here.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // A lone backslash asks for the root of the resource, its fixed part.
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00090000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000064u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00090000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000064u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, 0x00040004u);
    EXPECT_EQ(fixed->dwFileType, 1u);
    EXPECT_EQ(fixed->dwFileSubtype, 0u);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    // Four bytes are one pair of language and code page, so exactly one translation is declared.
    ASSERT_EQ(length, 4u);
    // Written as hexadecimal digits, the pair forms the name of the string block, 040904b0, that
    // the next test queries.
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04B0);
}

TEST(VersionResource, StringsOfBlock040904b0) {
    if (kRelease6) GTEST_SKIP() << "the release-6 library has no version resource";
    std::vector<char> info = versionInfo();
    ASSERT_FALSE(info.empty());
    const struct {
        const char* key;
        const char* value;
    } table[] = {
        {"FileDescription", "Pelagon"},
        {"FileVersion", "9.0.0.100"},
        {"InternalName", "Pelagon"},
        {"OriginalFilename", "Pelagon9.dlo"},
        {"ProductName", "3ds Max"},
        {"ProductVersion", "9.0.0.100"},
        {"Comments", ""},
        {"CompanyName", "Vantrel"},
        {"LegalCopyright", "Copyright (C) Vantrel. All rights reserved."},
        {"LegalTrademarks", "All trademarks belong to their owners."},
    };
    for (const auto& row : table) {
        // Gives, for example, \StringFileInfo\040904b0\FileVersion.
        std::string query = std::string("\\StringFileInfo\\040904b0\\") + row.key;
        char* text = nullptr;
        UINT length = 0;
        // A missing key ends the test here, before its text is used; the key is printed to tell
        // which row it was.
        ASSERT_TRUE(VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&text), &length))
            << row.key;
        // A null pointer is replaced first, because building a std::string from one is undefined.
        EXPECT_EQ(std::string(text ? text : ""), row.value) << row.key;
    }
}

}  // namespace
}  // namespace pelagon::test
