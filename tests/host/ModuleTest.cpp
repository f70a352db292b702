// The module as the host's loader sees it: exports, descriptor, strings, entry
// routine and the order of static initialisation.
#include <elf.h>
#include <link.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "host/ElfCheck.h"
#include "sdk/ConstructionLog.h"
#include "sdk/CustomControls.h"

using pelagon::test::Descriptor;
using pelagon::test::Module;

// The expected number can be read by its parts: 0x23281500 has 0x2328 (9000, the release) in its
// top 16 bits, 0x15 (21, the API) in the next byte and 0 (the revision) in the lowest. Checking
// both the decoded fields and the raw value catches a change in either the module or the decoder.
TEST(Module, ExportsAndVersion) {
    auto v = pelagon::host::DecodeLibVersion(Module().Version());
    EXPECT_EQ(v.release, 9000u);
    EXPECT_EQ(v.api, 21u);
    EXPECT_EQ(v.revision, 0u);
    EXPECT_EQ(Module().Version(), 0x23281500ul);
    EXPECT_EQ(Module().NumberClasses(), 1);
    EXPECT_STREQ(Module().Description(), "Vantrel Pelagon plugin");
    // With one class only index 0 is valid; the indices just outside it, on both sides, must
    // answer null.
    EXPECT_EQ(Module().ClassDescAt(1), nullptr);
    EXPECT_EQ(Module().ClassDescAt(-1), nullptr);
    ASSERT_NE(Module().ClassDescAt(0), nullptr);
    // Two calls must give the same pointer: the descriptor is one object that lasts, not a new one
    // for each request.
    EXPECT_EQ(Module().ClassDescAt(0), Module().ClassDescAt(0));
}

TEST(Module, Descriptor) {
    // Each string is compared as soon as it is fetched, because the next string load overwrites
    // the buffer it lives in.
    ClassDesc* d = Descriptor();
    EXPECT_EQ(d->IsPublic(), 1);
    EXPECT_STREQ(d->ClassName(), "Pelagon");
    EXPECT_STREQ(d->Category(), "Vantrel");
    EXPECT_STREQ(d->InternalName(), "Pelagon");
    EXPECT_EQ(d->SuperClassID(), 0x10u);
    EXPECT_EQ(d->ClassID(), Class_ID(0xB847A421, 0xA474B204));
    EXPECT_EQ(d->HInstance(), Module().Handle());
    // The host's lookup must return the very descriptor the module exports, and null for an ID
    // that no loaded class has.
    EXPECT_EQ(pelagon::test::Host().FindClass(Class_ID(0xB847A421, 0xA474B204)), d);
    EXPECT_EQ(pelagon::test::Host().FindClass(Class_ID(1, 2)), nullptr);
}

TEST(Module, EveryStringLoadOverwritesTheSharedBuffer) {
    // Both getters return the same address, so the pointer kept from the first call reads
    // "Pelagon" after the second. A caller that needs a string beyond the next load has to copy
    // it.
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
    // The log is copied only after Host() has loaded the module, or the module's entries would not
    // be in it yet.
    std::vector<std::string> log;
    for (int i = 0; i < ConstructionLogSize(); ++i) log.emplace_back(ConstructionLogEntry(i));
    std::vector<std::string> expected = {"ClassDesc2"};
    for (int i = 0; i < 9; ++i) expected.push_back("ParamUIDesc " + std::to_string(i));
    expected.push_back("DllMain");
    // Eleven entries are expected: one descriptor base, nine rows and the entry routine. Only the
    // tail of the log is compared, so earlier entries do not matter, but anything logged after the
    // load would shift the comparison. The size check comes first because stepping back eleven
    // places in a shorter log would leave the vector.
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(expected.size()), log.end()), expected);
}

TEST(Module, EntryRoutineStoresTheInstanceOnProcessAttachOnly) {
    HINSTANCE real = Module().Handle();
    // Only the address of this variable is used, as a non-null instance that differs from the real
    // one.
    int other = 0;
    EXPECT_EQ(Module().NotifyEntry(&other, pelagon::host::kThreadAttach), TRUE);
    EXPECT_EQ(Descriptor()->HInstance(), real) << "a thread notification must not move the instance";
    // Without a module instance no string can be loaded.
    Module().NotifyEntry(nullptr, pelagon::host::kProcessAttach);
    EXPECT_EQ(Descriptor()->HInstance(), nullptr);
    EXPECT_EQ(Module().Description(), nullptr);
    EXPECT_EQ(Descriptor()->Category(), nullptr);
    // The module is shared by the whole test program, so the real instance must be put back or
    // later tests could load no strings. The checks above are EXPECTs for that reason too: a
    // failed one does not leave the test before this line.
    Module().NotifyEntry(real, pelagon::host::kProcessAttach);
    EXPECT_STREQ(Module().Description(), "Vantrel Pelagon plugin");
    EXPECT_EQ(InitCustomControlsCalls(), 0) << "the release-9 entry routine starts no controls";
}

TEST(Module, LoadErrorsNameTheFile) {
    // A host of its own keeps the failed loads away from the shared one and lets the test require
    // an empty module list at the end.
    pelagon::host::HeadlessHost host;
    std::string error;
    EXPECT_FALSE(host.LoadPlugin("/nonexistent/Pelagon9.so", error));
    EXPECT_NE(error.find("/nonexistent/Pelagon9.so: cannot load"), std::string::npos) << error;
    // A shared library that is not a plug-in: the SDK itself.
    std::string sdk = std::string(PELAGON_TEST_PLUGIN);
    // Swaps the file name and keeps the folder: "/build/Pelagon9.so" becomes
    // "/build/libpelagonsdk.so". The path must therefore contain a slash, and both libraries must
    // lie in one folder.
    sdk = sdk.substr(0, sdk.find_last_of('/')) + "/libpelagonsdk.so";
    EXPECT_FALSE(host.LoadPlugin(sdk, error));
    EXPECT_NE(error.find("not a plug-in module: export LibDescription is missing"), std::string::npos) << error;
    EXPECT_TRUE(host.Modules().empty());
}

namespace {

// A file that cannot be opened gives an empty string, not an error, so callers check the size.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The module's ELF header and program headers, edited in place.
using Header = ElfW(Ehdr);
using Segment = ElfW(Phdr);
// Works on its own copy of the bytes, so the caller's module stays intact for the next case. The
// value is copied out and back with memcpy because the offset need not be aligned for T. The
// caller must make sure that a whole T fits at that offset.
template <typename T>
std::string edited(std::string bytes, std::size_t at, const std::function<void(T&)>& edit) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    edit(value);
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
}
std::string withHeader(const std::string& bytes, const std::function<void(Header&)>& edit) {
    return edited<Header>(bytes, 0, edit);
}
// The first segment of the given type.
std::string withSegment(const std::string& bytes, std::uint32_t type, const std::function<void(Segment&)>& edit) {
    // The header's offset and count are used unchecked to find the table, so the bytes passed in
    // must be an intact module.
    Header h;
    std::memcpy(&h, bytes.data(), sizeof h);
    for (std::size_t i = 0; i < h.e_phnum; ++i) {
        const std::size_t at = h.e_phoff + i * sizeof(Segment);
        Segment s;
        std::memcpy(&s, bytes.data() + at, sizeof s);
        if (s.p_type == type) return edited<Segment>(bytes, at, edit);
    }
    ADD_FAILURE() << "the module has no segment of type " << type;
    return bytes;
}

}  // namespace

// A truncated, damaged or foreign file given as the module: one line saying what
// is wrong, before the loader maps anything (a truncated copy would die with
// SIGBUS inside it). Special files are refused without opening them.
TEST(Module, FilesTheLoaderCannotMapAreRefusedFromTheirHeaders) {
    namespace fs = std::filesystem;
    // The process ID keeps test programs that run at the same time in separate folders; a folder
    // left under the same ID is cleared first.
    const fs::path dir = fs::temp_directory_path() / ("pelagon-elf-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string module = fileBytes(PELAGON_TEST_PLUGIN);
    ASSERT_GT(module.size(), 8192u);
    // The untouched module must pass, so that a problem reported below comes from the one edit
    // made in that case.
    EXPECT_EQ(pelagon::host::ElfModuleProblem(PELAGON_TEST_PLUGIN), "");
    // The file's bytes the segments hold; what follows them (section headers,
    // debugging information) the loader does not read.
    std::size_t mapped = 0;
    {
        Header h;
        std::memcpy(&h, module.data(), sizeof h);
        for (std::size_t i = 0; i < h.e_phnum; ++i) {
            Segment seg;
            std::memcpy(&seg, module.data() + h.e_phoff + i * sizeof seg, sizeof seg);
            // Keeps the furthest file end of any segment, whatever their order: ends at 0x3000 and
            // 0x1000 give 0x3000.
            mapped = std::max<std::size_t>(mapped, seg.p_offset + seg.p_filesz);
        }
    }
    // Above 8192, half of the mapped bytes is still longer than the 4 KiB case, so the two
    // truncations differ.
    ASSERT_GT(mapped, 8192u);

    // The problem is a fragment to be found in the message, since some messages continue with
    // values that depend on the build.
    struct Case {
        const char* name;
        std::string bytes;
        const char* problem;
    };
    // The ELF header is 64 bytes long, so the copy one byte short has the 63 bytes its message
    // names.
    const Case cases[] = {
        {"empty", "", "not an ELF file"},
        {"text", "a plain file\n", "not an ELF file"},
        {"the magic number only", module.substr(0, 4), "not an ELF file"},
        {"a byte short of the ELF header", module.substr(0, sizeof(Header) - 1),
         "truncated: the ELF header ends past the end of the file (63 bytes)"},
        {"the ELF header only", module.substr(0, sizeof(Header)), "truncated: the program header table"},
        {"the first 4 KiB", module.substr(0, 4096), "truncated: segment "},
        {"half of what the loader maps", module.substr(0, mapped / 2), "truncated: segment "},
        {"a byte short of the last segment's end", module.substr(0, mapped - 1), "ends past the end of the file"},
        {"32-bit", withHeader(module, [](Header& h) { h.e_ident[EI_CLASS] = ELFCLASS32; }),
         "an ELF file of 32-bit class; this program loads 64-bit modules"},
        {"a class of its own", withHeader(module, [](Header& h) { h.e_ident[EI_CLASS] = 7; }),
         "an ELF file of unknown class 7; this program loads 64-bit modules"},
        {"big-endian", withHeader(module, [](Header& h) { h.e_ident[EI_DATA] = ELFDATA2MSB; }),
         "an ELF file of the other byte order"},
        {"an executable", withHeader(module, [](Header& h) { h.e_type = ET_EXEC; }),
         "an ELF executable, not a shared object"},
        {"an object file", withHeader(module, [](Header& h) { h.e_type = ET_REL; }),
         "an ELF object file, not a shared object"},
        {"another machine", withHeader(module, [](Header& h) { h.e_machine = h.e_machine == EM_S390 ? EM_SPARC : EM_S390; }),
         "built for machine "},
        {"program headers of another size", withHeader(module, [](Header& h) { h.e_phentsize = 40; }),
         "damaged ELF header: program headers of 40 bytes"},
        {"no program headers", withHeader(module, [](Header& h) { h.e_phnum = 0; }), "damaged: no program headers"},
        {"program headers past the end", withHeader(module, [](Header& h) { h.e_phoff = ~ElfW(Off){0} - 8; }),
         "truncated: the program header table"},
        {"the extended count past the end", withHeader(module, [](Header& h) {
             // PN_XNUM says that the real count is stored in the first section header, so the
             // check has to follow the section offset, which here points past the end.
             h.e_phnum = PN_XNUM;
             h.e_shoff = ~ElfW(Off){0};
         }),
         "the program header count lies past the end of the file"},
        {"a segment whose end wraps around", withSegment(module, PT_LOAD, [](Segment& s) {
             // The offset is 0xffffffffffffffef; adding 0x1000 wraps to 0xfef, which is inside the
             // file. Comparing only the sum with the file size would accept this segment. The
             // expected text also relies on the module's first loadable segment being program
             // header 0.
             s.p_offset = ~ElfW(Off){0} - 16;
             s.p_filesz = 4096;
         }),
         "truncated: segment 0 (loadable, file bytes 0xffffffffffffffef to 0xfef) ends past the end"},
        {"a dynamic segment past the end", withSegment(module, PT_DYNAMIC, [&](Segment& s) { s.p_offset = module.size(); }),
         "(dynamic, file bytes "},
        {"more in the file than in memory", withSegment(module, PT_LOAD, [](Segment& s) { s.p_memsz = s.p_filesz - 1; }),
         "damaged: segment 0 (loadable) holds more bytes in the file than in memory"},
    };
    pelagon::host::HeadlessHost host;
    for (const Case& c : cases) {
        // Every case reuses this path. The stream is a temporary that closes at the end of its
        // statement, so the bytes are on file before the check reads them.
        const std::string path = (dir / "module.so").string();
        { std::ofstream(path, std::ios::binary) << c.bytes; }
        const std::string problem = pelagon::host::ElfModuleProblem(path);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
        std::string error;
        EXPECT_FALSE(host.LoadPlugin(path, error)) << c.name;
        // The loader must pass on the header check's own words, with only the path and a fixed
        // phrase in front.
        EXPECT_EQ(error, path + ": cannot load the plug-in module: " + problem) << c.name;
    }
    EXPECT_TRUE(host.Modules().empty());

    // Files of other kinds: refused without waiting on a FIFO that has no
    // writer or reading a device that never ends.
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = (dir / "socket").string();
    // Binding is enough to create the socket's file; nothing has to listen on it.
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy leaves the last byte alone, so the path stays
    // terminated at any length.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::pair<std::string, std::string> special[] = {
        {fifo, "not a regular file but a FIFO"},
        {"/dev/zero", "not a regular file but a character device"},
        {socketPath, "not a regular file but a socket"},
        {dir.string(), "is a folder"},
        {(dir / "missing.so").string(), "No such file or directory"},
    };
    for (const auto& [path, problem] : special) {
        // These messages are compared whole, not by fragment, as they hold nothing that varies
        // with the build.
        EXPECT_EQ(pelagon::host::ElfModuleProblem(path), problem) << path;
        std::string error;
        EXPECT_FALSE(host.LoadPlugin(path, error));
        EXPECT_EQ(error, path + ": cannot load the plug-in module: " + problem);
    }
    // Closing the socket leaves its file in the folder; removing the folder deletes it.
    close(s);
    fs::remove_all(dir);
}
