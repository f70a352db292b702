// The program's paths on Windows: the one UTF-8/UTF-16 conversion, which fails
// rather than substitute a character; the command line it gives pelagon.exe;
// how a name is joined to a folder; and what a path is refused for before
// anything is made.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "host/HeadlessHost.h"
#include "io/FileNames.h"
#include "io/win/WideText.h"

namespace pelagon::test {
namespace {

TEST(WideText, NamesOfEveryPlaneGoBothWaysUnchanged) {
    const struct {
        std::string utf8;
        std::wstring utf16;
    } cases[] = {
        {"", L""},
        {"sea.obj", L"sea.obj"},
        {"\xC3\xA9", L"\u00E9"},                              // é
        {"\xE6\x97\xA5\xE6\x9C\xAC", L"\u65E5\u672C"},        // 日本
        {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},                // an emoji: a surrogate pair
        {"\xEF\xBC\x8E\xEF\xBC\xBC", L"\uFF0E\uFF3C"},        // full-width dot and backslash, never . and \ .
    };
    // Each row is converted there and back, so a conversion that loses something in one direction
    // shows up even if it succeeds. ToUtf8 takes a pointer and a length, and the empty row checks
    // that a length of zero is a success, not a failure.
    for (const auto& c : cases) {
        std::wstring wide;
        ASSERT_TRUE(io::ToWide(c.utf8, wide)) << c.utf8;
        EXPECT_EQ(wide, c.utf16) << c.utf8;
        std::string back;
        ASSERT_TRUE(io::ToUtf8(wide.data(), wide.size(), back)) << c.utf8;
        EXPECT_EQ(back, c.utf8);
    }
}

TEST(WideText, TextNotValidInItsEncodingFailsInsteadOfBecomingAnother) {
    for (const std::string& bad : {std::string("\xC0\xAF"),       // an overlong "/"
                                  std::string("a\xFF" "b"),      // no UTF-8 byte
                                  std::string("\xED\xA0\x80"),   // a surrogate, encoded
                                  std::string("\xE6\x97")}) {    // cut short
        std::wstring wide = L"left";
        EXPECT_FALSE(io::ToWide(bad, wide));
        // Widen has no status to return, so an empty string is its sign of failure; Narrow below
        // does the same.
        EXPECT_TRUE(io::Widen(bad).empty());
    }
    // A high surrogate with nothing after it, a low one after a letter, and a pair in the wrong
    // order.
    for (const std::wstring& bad : {std::wstring(L"\xD800"), std::wstring(L"a\xDC00"), std::wstring(L"\xDE00\xD83D")}) {
        std::string utf8;
        EXPECT_FALSE(io::ToUtf8(bad.data(), bad.size(), utf8));
        EXPECT_TRUE(io::Narrow(bad).empty());
    }
}

// pelagon.exe started with a lone surrogate in its command line.
DWORD exitCodeOf(std::wstring arguments) {
    const std::string program = host::ProgramPath();
    // Keeps the folder up to and including its last separator, so pelagon.exe is taken from beside
    // the running test program.
    const std::wstring exe = io::Widen(program.substr(0, program.find_last_of("\\/") + 1) + "pelagon.exe");
    // The quotes keep a program path with spaces as one argument. The line is a string of its own
    // because CreateProcessW may write into the buffer it is given.
    std::wstring line = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // The child can use the NUL handle only if the handle is inheritable and CreateProcessW is
    // told to inherit, hence TRUE both here and in that call.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                             nullptr);
    startup.hStdOutput = startup.hStdError = nul;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
        CloseHandle(nul);
        // Differs from both exit codes the tests expect, so a program that did not start cannot
        // pass for a usage error.
        return 0xFFFFFFFFu;
    }
    // The wait has to come first: for a process still running, GetExitCodeProcess gives
    // STILL_ACTIVE (259) instead of its exit code.
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 0xFFFFFFFFu;
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    CloseHandle(nul);
    return code;
}

TEST(WideText, ACommandLineThatIsNotValidUtf16IsAUsageError) {
    // Shows that the program starts and can succeed, so the 2 below comes from the arguments.
    EXPECT_EQ(exitCodeOf(L"--version"), 0u);
    EXPECT_EQ(exitCodeOf(L"mesh --out \xD800.obj"), 2u);
}

TEST(WindowsPaths, ANameJoinsAFolderWithTheSeparatorItsNameUses) {
    const struct {
        const char* folder;
        const char* joined;
    } cases[] = {
        {"out", "out/x"},
        {"C:\\bakes\\out", "C:\\bakes\\out\\x"},
        {"C:/bakes/out", "C:/bakes/out/x"},
        {"a/b\\c", "a/b\\c\\x"},
        {"\\\\?\\C:\\bakes", "\\\\?\\C:\\bakes\\x"},
        {"\\\\?\\C:\\", "\\\\?\\C:\\x"},
        {"\\\\?\\C:\\a/b", "\\\\?\\C:\\a/b\\x"},  // after \\?\ a "/" is a character of the name
    };
    // The last separator in the folder decides: "a/b\c" gets a backslash, and "out", having none,
    // gets "/". A folder that already ends in its separator gets no second one.
    for (const auto& c : cases) EXPECT_EQ(io::JoinPath(c.folder, "x"), c.joined) << c.folder;
}

TEST(WindowsPaths, WhatWindowsWouldChangeOrRefuseIsNamedFirst) {
    const struct {
        const char* path;
        const char* problem;  // empty: none
    } cases[] = {
        {"x.obj", ""},
        {"C:\\x.obj", ""},
        {"NUL", ""},
        {"\\\\.\\NUL", ""},
        {"\\\\server\\share\\x.obj", ""},
        {"a\\..\\x.obj", ""},
        {"\\\\?\\C:\\x.", "Windows drops the trailing dot of a name (\"x.\")"},
        {"\\\\?\\C:\\a?b", "a Windows name cannot hold the character ? (\"a?b\")"},
        {"\\\\?\\R:\\x", "there is no drive R: on this machine"},
        {"sea ", "Windows drops the trailing space of a name"},
        {"x\\a:b", "a Windows name cannot hold the character : (\"a:b\")"},
        {"a\tb", "a Windows name cannot hold control characters"},
        {"dir*\\x", "a Windows name cannot hold the character * (\"dir*\")"},
    };
    // No problem and an empty message both compare as "". The message quotes the faulty name when
    // it is only part of the path, as "a:b" in "x\a:b", but not when it is the whole path, as in
    // "sea ". The row for R: needs a machine without that drive.
    for (const auto& c : cases) {
        const std::optional<std::string> problem = io::OutputPathProblem(c.path);
        EXPECT_EQ(problem.value_or(""), c.problem) << c.path;
    }
    // NUL passes above as an output file, but as a device it cannot hold files, so it is refused
    // as a folder.
    EXPECT_EQ(io::FolderPathProblem("NUL").value_or(""), "Not a directory");
    EXPECT_EQ(io::FolderPathProblem("out").value_or(""), "");
}

}  // namespace
}  // namespace pelagon::test
