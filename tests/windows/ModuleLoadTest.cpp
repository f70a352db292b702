// The deliverable loaded by the host: exports, version word, descriptor,
// strings from its own table, and the entry routine of each release.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "plugin/PluginExports.h"
#include "sdk/CustomControls.h"
#include "tests/windows/WindowsModule.h"

namespace pelagon::test {
namespace {

TEST(ModuleLoad, ResolvesTheFourExportsByOrdinalAndByName) {
    const struct {
        const char* name;
        int ordinal;
    } exports[] = {{"LibDescription", 1}, {"LibNumberClasses", 2}, {"LibClassDesc", 3}, {"LibVersion", 4}};
    for (const auto& e : exports) {
        FARPROC byName = GetProcAddress(ModuleHandle(), e.name);
        FARPROC byOrdinal = GetProcAddress(ModuleHandle(), MAKEINTRESOURCEA(e.ordinal));
        EXPECT_NE(byName, nullptr) << e.name;
        EXPECT_EQ(byName, byOrdinal) << e.name << " at ordinal " << e.ordinal;
    }
    EXPECT_EQ(GetProcAddress(ModuleHandle(), MAKEINTRESOURCEA(5)), nullptr);
    EXPECT_EQ(GetProcAddress(ModuleHandle(), "DllMain"), nullptr) << "the entry routine is not exported";
}

TEST(ModuleLoad, LibVersionDecodesToTheReleaseOfTheBuild) {
    const ULONG word = Module().Version();
    const host::LibVersionWord v = host::DecodeLibVersion(word);
    if (kRelease6) {
        EXPECT_EQ(word, 0x17700D00ul);
        EXPECT_EQ(v.release, 6000u);
        EXPECT_EQ(v.api, 13u);
    } else {
        EXPECT_EQ(word, 0x23281500ul);
        EXPECT_EQ(v.release, 9000u);
        EXPECT_EQ(v.api, 21u);
    }
    EXPECT_EQ(v.revision, 0u);
}

TEST(ModuleLoad, DescribesItsOneClass) {
    EXPECT_STREQ(Module().Description(), "Vantrel Pelagon plugin");
    EXPECT_EQ(Module().NumberClasses(), 1);
    ClassDesc* desc = Module().ClassDescAt(0);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(Module().ClassDescAt(0), desc);
    EXPECT_EQ(Module().ClassDescAt(1), nullptr);
    EXPECT_EQ(Module().ClassDescAt(-1), nullptr);
    EXPECT_EQ(desc->IsPublic(), 1);
    EXPECT_STREQ(desc->ClassName(), "Pelagon");
    EXPECT_STREQ(desc->Category(), "Vantrel");
    EXPECT_STREQ(desc->InternalName(), "Pelagon");
    EXPECT_EQ(desc->SuperClassID(), 0x10ul);
    EXPECT_TRUE(desc->ClassID() == Class_ID(0xB847A421, 0xA474B204));
    EXPECT_EQ(desc->HInstance(), ModuleHandle());
}

// The texts come from the library's string table, read by the system.
TEST(Strings, LoadStringReadsTheTableOfTheLibrary) {
    const struct {
        unsigned id;
        const char* text;
    } table[] = {{1, "Vantrel Pelagon plugin"}, {2, "Vantrel"}, {3, "Pelagon"}};
    for (const auto& row : table) {
        char buffer[256] = "unchanged";
        int n = LoadStringA(ModuleHandle(), row.id, buffer, sizeof buffer);
        EXPECT_EQ(n, static_cast<int>(std::strlen(row.text))) << row.id;
        EXPECT_STREQ(buffer, row.text) << row.id;
    }
    char buffer[256];
    for (unsigned missing : {0u, 4u, 36u, 37u}) {
        EXPECT_EQ(LoadStringA(ModuleHandle(), missing, buffer, sizeof buffer), 0) << missing;
    }
    // Filed under US English: block 1 holds ids 0-15.
    EXPECT_NE(FindResourceExA(ModuleHandle(), RT_STRING, MAKEINTRESOURCEA(1),
                              MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
              nullptr);
}

TEST(Strings, EveryLoadOverwritesTheOneSharedBuffer) {
    ClassDesc* desc = Descriptor();
    const char* category = desc->Category();
    ASSERT_STREQ(category, "Vantrel");
    const char* name = desc->ClassName();
    EXPECT_EQ(name, category);
    EXPECT_STREQ(category, "Pelagon");
}

// A notification as a loader would send it, with another instance value, so
// that storing it can be seen; the library's own handle is given back after.
class EntryRoutine : public ::testing::Test {
protected:
    void TearDown() override {
        Module().NotifyEntry(ModuleHandle(), host::kThreadDetach);
        ASSERT_EQ(Descriptor()->HInstance(), ModuleHandle());
    }
    // Any address inside the process stands in for another instance.
    HINSTANCE other = reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr));
};

TEST_F(EntryRoutine, StoresTheInstanceAndAnswersSuccessForEveryNotification) {
    for (DWORD reason : {host::kThreadAttach, host::kThreadDetach}) {
        EXPECT_EQ(Module().NotifyEntry(other, reason), TRUE) << reason;
        if (kRelease6) {
            // Release 6: every notification stores the instance again.
            EXPECT_EQ(Descriptor()->HInstance(), other) << reason;
        } else {
            // Release 9: only the process attach does; thread notifications are ignored.
            EXPECT_EQ(Descriptor()->HInstance(), ModuleHandle()) << reason;
        }
        Module().NotifyEntry(ModuleHandle(), host::kThreadDetach);
    }
}

TEST_F(EntryRoutine, InitialisesTheCustomControlsOnTheFirstNotificationOnlyInRelease6) {
    WNDCLASSEXA info{};
    info.cbSize = sizeof info;
    if (kRelease6) {
        // The load was the first notification: the host's controls are registered.
        EXPECT_EQ(InitCustomControlsCalls(), 1);
        EXPECT_TRUE(GetClassInfoExA(nullptr, "CustEdit", &info));
        EXPECT_TRUE(GetClassInfoExA(nullptr, "SpinnerControl", &info));
        Module().NotifyEntry(other, host::kThreadAttach);
        Module().NotifyEntry(other, host::kProcessAttach);
        EXPECT_EQ(InitCustomControlsCalls(), 1) << "a later notification repeats no initialisation";
    } else {
        EXPECT_EQ(InitCustomControlsCalls(), 0);
        EXPECT_FALSE(GetClassInfoExA(nullptr, "CustEdit", &info));
    }
}

}  // namespace
}  // namespace pelagon::test
