// The module as the host's loader sees it: exports, descriptor, strings, entry
// routine and the order of static initialisation.
#include <string>
#include <vector>

#include "HostFixture.h"
#include "sdk/ConstructionLog.h"
#include "sdk/CustomControls.h"

using pelagon::test::Descriptor;
using pelagon::test::Module;

TEST(Module, ExportsAndVersion) {
    auto v = pelagon::host::DecodeLibVersion(Module().Version());
    EXPECT_EQ(v.release, 9000u);
    EXPECT_EQ(v.api, 21u);
    EXPECT_EQ(v.revision, 0u);
    EXPECT_EQ(Module().Version(), 0x23281500ul);
    EXPECT_EQ(Module().NumberClasses(), 1);
    EXPECT_STREQ(Module().Description(), "Vantrel Pelagon plugin");
    EXPECT_EQ(Module().ClassDescAt(1), nullptr);
    EXPECT_EQ(Module().ClassDescAt(-1), nullptr);
    ASSERT_NE(Module().ClassDescAt(0), nullptr);
    EXPECT_EQ(Module().ClassDescAt(0), Module().ClassDescAt(0));
}

TEST(Module, Descriptor) {
    ClassDesc* d = Descriptor();
    EXPECT_EQ(d->IsPublic(), 1);
    EXPECT_STREQ(d->ClassName(), "Pelagon");
    EXPECT_STREQ(d->Category(), "Vantrel");
    EXPECT_STREQ(d->InternalName(), "Pelagon");
    EXPECT_EQ(d->SuperClassID(), 0x10u);
    EXPECT_EQ(d->ClassID(), Class_ID(0xB847A421, 0xA474B204));
    EXPECT_EQ(d->HInstance(), Module().Handle());
    EXPECT_EQ(pelagon::test::Host().FindClass(Class_ID(0xB847A421, 0xA474B204)), d);
    EXPECT_EQ(pelagon::test::Host().FindClass(Class_ID(1, 2)), nullptr);
}

TEST(Module, EveryStringLoadOverwritesTheSharedBuffer) {
    const char* category = Descriptor()->Category();
    ASSERT_STREQ(category, "Vantrel");
    const char* name = Descriptor()->ClassName();
    EXPECT_EQ(name, category);
    EXPECT_STREQ(category, "Pelagon");
}

TEST(Module, StaticInitialisationBuildsTheDescriptorThenTheRolloutRows) {
    // The module's part of the log: its descriptor base, then its nine rows,
    // then the entry routine the loader called.
    pelagon::test::Host();
    std::vector<std::string> log;
    for (int i = 0; i < ConstructionLogSize(); ++i) log.emplace_back(ConstructionLogEntry(i));
    std::vector<std::string> expected = {"ClassDesc2"};
    for (int i = 0; i < 9; ++i) expected.push_back("ParamUIDesc " + std::to_string(i));
    expected.push_back("DllMain");
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(expected.size()), log.end()), expected);
}

TEST(Module, EntryRoutineStoresTheInstanceOnProcessAttachOnly) {
    HINSTANCE real = Module().Handle();
    int other = 0;
    EXPECT_EQ(Module().NotifyEntry(&other, pelagon::host::kThreadAttach), TRUE);
    EXPECT_EQ(Descriptor()->HInstance(), real) << "a thread notification must not move the instance";
    // Without a module instance no string can be loaded.
    Module().NotifyEntry(nullptr, pelagon::host::kProcessAttach);
    EXPECT_EQ(Descriptor()->HInstance(), nullptr);
    EXPECT_EQ(Module().Description(), nullptr);
    EXPECT_EQ(Descriptor()->Category(), nullptr);
    Module().NotifyEntry(real, pelagon::host::kProcessAttach);
    EXPECT_STREQ(Module().Description(), "Vantrel Pelagon plugin");
    EXPECT_EQ(InitCustomControlsCalls(), 0) << "the release-9 entry routine starts no controls";
}

TEST(Module, LoadErrorsNameTheFile) {
    pelagon::host::HeadlessHost host;
    std::string error;
    EXPECT_FALSE(host.LoadPlugin("/nonexistent/Pelagon9.so", error));
    EXPECT_NE(error.find("/nonexistent/Pelagon9.so: cannot load"), std::string::npos) << error;
    // A shared library that is not a plug-in: the SDK itself.
    std::string sdk = std::string(PELAGON_TEST_PLUGIN);
    sdk = sdk.substr(0, sdk.find_last_of('/')) + "/libpelagonsdk.so";
    EXPECT_FALSE(host.LoadPlugin(sdk, error));
    EXPECT_NE(error.find("not a plug-in module: export LibDescription is missing"), std::string::npos) << error;
    EXPECT_TRUE(host.Modules().empty());
}
