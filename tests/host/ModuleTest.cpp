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

// Loads a built plug-in through a host and checks what crosses the boundary: exported functions,
// the class descriptor, strings, start-up order and load errors. The first tests share one loaded
// module, reached through Module() and Descriptor(), so a change made to its state by one test has
// to be undone there. The later tests make their own HeadlessHost and feed it files that must be
// refused. For those, helpers read a good module into a string, change one header, dynamic entry
// or table word in a copy, and the test writes the copy to a temporary folder and compares the
// message LoadPlugin gives.
TEST(Module, ExportsAndVersion) {
    auto v = pelagon::host::DecodeLibVersion(Module().Version());
    EXPECT_EQ(v.release, 9000u);
    EXPECT_EQ(v.api, 21u);
    EXPECT_EQ(v.revision, 0u);
    // The packed form of the three fields above: the high 16 bits 0x2328 are release 9000, the
    // next byte 0x15 is API 21 and the low byte 0 is the revision.
    EXPECT_EQ(Module().Version(), 0x23281500ul);
    EXPECT_EQ(Module().NumberClasses(), 1);
    EXPECT_STREQ(Module().Description(), "Vantrel Pelagon plugin");
    // With one class, index 0 is the sole valid one; the indices on both sides of it must answer
    // null.
    EXPECT_EQ(Module().ClassDescAt(1), nullptr);
    EXPECT_EQ(Module().ClassDescAt(-1), nullptr);
    ASSERT_NE(Module().ClassDescAt(0), nullptr);
    // Two calls must give the same pointer, so the descriptor is one lasting object and not a new
    // one for each call.
    EXPECT_EQ(Module().ClassDescAt(0), Module().ClassDescAt(0));
}

// Reads each descriptor field through the interface the host uses, then looks the descriptor up by
// its class ID in the host's own registry.
TEST(Module, Descriptor) {
    ClassDesc* d = Descriptor();
    EXPECT_EQ(d->IsPublic(), 1);
    EXPECT_STREQ(d->ClassName(), "Pelagon");
    EXPECT_STREQ(d->Category(), "Vantrel");
    EXPECT_STREQ(d->InternalName(), "Pelagon");
    EXPECT_EQ(d->SuperClassID(), 0x10u);
    EXPECT_EQ(d->ClassID(), Class_ID(0xB847A421, 0xA474B204));
    // The descriptor carries the instance its module was entered with, which has to be the handle
    // the loader returned; string loading depends on it.
    EXPECT_EQ(d->HInstance(), Module().Handle());
    EXPECT_EQ(pelagon::test::Host().FindClass(Class_ID(0xB847A421, 0xA474B204)), d);
    // An ID nobody registered gives null, which shows that the match above is a real lookup.
    EXPECT_EQ(pelagon::test::Host().FindClass(Class_ID(1, 2)), nullptr);
}

TEST(Module, EveryStringLoadOverwritesTheSharedBuffer) {
    const char* category = Descriptor()->Category();
    // The content has to be checked before the next string is loaded, because that load replaces
    // it.
    ASSERT_STREQ(category, "Vantrel");
    const char* name = Descriptor()->ClassName();
    // This compares addresses, not text: both calls return the same buffer, so the older pointer
    // now reads "Pelagon". A caller that needs two strings at once must copy the first.
    EXPECT_EQ(name, category);
    EXPECT_STREQ(category, "Pelagon");
}

TEST(Module, StaticInitialisationBuildsTheDescriptorThenTheRolloutRows) {
    // The module's part of the log: its descriptor base, then its nine rows,
    // then the entry routine the loader called.
    pelagon::test::Host();
    std::vector<std::string> log;
    // Entries are copied into strings so that the tail can be compared as a whole vector.
    for (int i = 0; i < ConstructionLogSize(); ++i) log.emplace_back(ConstructionLogEntry(i));
    // The finished list has eleven entries: the descriptor, "ParamUIDesc 0" to "ParamUIDesc 8",
    // and the entry routine.
    std::vector<std::string> expected = {"ClassDesc2"};
    for (int i = 0; i < 9; ++i) expected.push_back("ParamUIDesc " + std::to_string(i));
    expected.push_back("DllMain");
    // The log may begin with entries made before the module was loaded, so it may be longer than
    // the list. This has to be an ASSERT: with a shorter log the iterator arithmetic below would
    // start before the beginning.
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(expected.size()), log.end()), expected);
}

// Calls the entry routine by hand with different reasons and watches the stored instance through
// the descriptor and the string loads that depend on it.
TEST(Module, EntryRoutineStoresTheInstanceOnProcessAttachOnly) {
    // Kept so that the real instance can be put back after the null one.
    HINSTANCE real = Module().Handle();
    // The address of a local variable serves as an instance that is certain to differ from the
    // real handle.
    int other = 0;
    EXPECT_EQ(Module().NotifyEntry(&other, pelagon::host::kThreadAttach), TRUE);
    EXPECT_EQ(Descriptor()->HInstance(), real) << "a thread notification must not move the instance";
    // Without a module instance no string can be loaded.
    Module().NotifyEntry(nullptr, pelagon::host::kProcessAttach);
    // A process attach stores whatever it is given, null included, and each string getter then
    // answers null instead of the buffer's old text.
    EXPECT_EQ(Descriptor()->HInstance(), nullptr);
    EXPECT_EQ(Module().Description(), nullptr);
    EXPECT_EQ(Descriptor()->Category(), nullptr);
    // Restores the shared module. Without this the check below and any later test that loads a
    // string from it would get null.
    Module().NotifyEntry(real, pelagon::host::kProcessAttach);
    EXPECT_STREQ(Module().Description(), "Vantrel Pelagon plugin");
    // The count is read after two further process attaches, so neither these nor the original load
    // may have started the controls.
    EXPECT_EQ(InitCustomControlsCalls(), 0) << "the release-9 entry routine starts no controls";
}

TEST(Module, LoadErrorsNameTheFile) {
    // A host of its own keeps the module list free of the shared plug-in, so the list can be
    // expected to be empty at the end.
    pelagon::host::HeadlessHost host;
    std::string error;
    EXPECT_FALSE(host.LoadPlugin("/nonexistent/Pelagon9.so", error));
    // Matched as a fragment, since the reason that follows "cannot load" is not fixed here.
    EXPECT_NE(error.find("/nonexistent/Pelagon9.so: cannot load"), std::string::npos) << error;
    // A shared library that is not a plug-in: the SDK itself.
    std::string sdk = std::string(PELAGON_TEST_PLUGIN);
    // Swaps the file name and keeps the folder, so the plug-in path must contain a slash and the
    // SDK library must lie beside the plug-in.
    sdk = sdk.substr(0, sdk.find_last_of('/')) + "/libpelagonsdk.so";
    EXPECT_FALSE(host.LoadPlugin(sdk, error));
    EXPECT_NE(error.find("not a plug-in module: export LibDescription is missing"), std::string::npos) << error;
    // A refused file must leave no entry behind in the host's list.
    EXPECT_TRUE(host.Modules().empty());
}

namespace {

// Reduces the check to its message; an empty string means that no problem was found.
std::string problemOf(const std::string& path) { return pelagon::host::CheckElfModule(path, {}).problem; }

// Reads through stream buffer iterators in binary mode, so white space and zero bytes survive. A
// file that cannot be opened gives an empty string, which is why callers check the size or the
// content first.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The module's ELF header and program headers, edited in place.
using Header = ElfW(Ehdr);
using Segment = ElfW(Phdr);
// Copies a T out at byte offset `at`, lets the callback change it and copies it back. memcpy is
// used because the offset need not be aligned for T. The bytes are taken by value, so the caller's
// image stays intact for the next case. The whole T must lie inside the string, as no bounds are
// checked.
template <typename T>
std::string edited(std::string bytes, std::size_t at, const std::function<void(T&)>& edit) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    edit(value);
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
}
// The ELF header is at offset 0 of the file by definition, so no lookup is needed.
std::string withHeader(const std::string& bytes, const std::function<void(Header&)>& edit) {
    return edited<Header>(bytes, 0, edit);
}
// Trusts the header's count and offset and assumes entries of sizeof(Segment) bytes, so it must be
// given an image whose header is still intact. To combine damages, edit the header last.
std::vector<Segment> segmentsOf(const std::string& bytes) {
    Header h;
    std::memcpy(&h, bytes.data(), sizeof h);
    std::vector<Segment> segments(h.e_phnum);
    std::memcpy(segments.data(), bytes.data() + h.e_phoff, h.e_phnum * sizeof(Segment));
    return segments;
}
// The first segment of the given type.
std::string withSegment(const std::string& bytes, std::uint32_t type, const std::function<void(Segment&)>& edit) {
    Header h;
    std::memcpy(&h, bytes.data(), sizeof h);
    const std::vector<Segment> segments = segmentsOf(bytes);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // The offset is that of the header-table entry, not of the segment's content. With the
        // table at 64 and 56-byte entries, entry 2 is edited at 64 + 2 * 56 = 176.
        if (segments[i].p_type == type) return edited<Segment>(bytes, h.e_phoff + i * sizeof(Segment), edit);
    }
    // ADD_FAILURE marks the test as failed but lets it run on, so the unedited bytes are returned.
    ADD_FAILURE() << "the module has no segment of type " << type;
    return bytes;
}

// The dynamic segment's entries and the tables they point at, edited in place.
using Dynamic = ElfW(Dyn);
// Where the dynamic entry of a tag lies in the file.
std::size_t dynamicEntry(const std::string& bytes, ElfW(Sxword) tag) {
    for (const Segment& s : segmentsOf(bytes)) {
        if (s.p_type != PT_DYNAMIC) continue;
        // Steps through the file bytes, hence p_offset and p_filesz rather than addresses. The
        // bound admits whole entries only, so a partial one at the end is not read.
        for (std::size_t at = s.p_offset; at + sizeof(Dynamic) <= s.p_offset + s.p_filesz; at += sizeof(Dynamic)) {
            Dynamic d;
            std::memcpy(&d, bytes.data() + at, sizeof d);
            if (d.d_tag == tag) return at;
        }
    }
    ADD_FAILURE() << "the module has no dynamic entry of tag " << tag;
    return 0;
}
// Finds the entry by its tag on every call, so a tag that an earlier edit replaced can no longer
// be found.
std::string withDynamic(const std::string& bytes, ElfW(Sxword) tag, const std::function<void(Dynamic&)>& edit) {
    return edited<Dynamic>(bytes, dynamicEntry(bytes, tag), edit);
}
// Where the table a dynamic entry points at lies in the file.
std::size_t tableOf(const std::string& bytes, ElfW(Sxword) tag) {
    Dynamic d;
    std::memcpy(&d, bytes.data() + dynamicEntry(bytes, tag), sizeof d);
    for (const Segment& s : segmentsOf(bytes)) {
        // Dynamic entries hold addresses, while the string is indexed by file offset. For a
        // segment at address 0x2000 and offset 0x1000, a table at 0x2100 lies at 0x1100. The bound
        // is p_filesz, not p_memsz, because memory past the file bytes has no place in the file.
        if (s.p_type == PT_LOAD && d.d_un.d_ptr >= s.p_vaddr && d.d_un.d_ptr < s.p_vaddr + s.p_filesz)
            return s.p_offset + (d.d_un.d_ptr - s.p_vaddr);
    }
    ADD_FAILURE() << "the table of tag " << tag << " is not in a loadable segment";
    return 0;
}
// Word `word` (of 4 bytes) of the table a dynamic entry points at.
std::string withTableWord(const std::string& bytes, ElfW(Sxword) tag, std::size_t word, std::uint32_t value) {
    // Both hash table formats begin with 32-bit words, so word 1 is 4 bytes into the table.
    return edited<std::uint32_t>(bytes, tableOf(bytes, tag) + 4 * word, [value](std::uint32_t& w) { w = value; });
}

}  // namespace

// A truncated, damaged or foreign file given as the module: one line saying what
// is wrong, before the loader maps anything (a truncated copy would die with
// SIGBUS inside it). Special files are refused without opening them.
TEST(Module, FilesTheLoaderCannotMapAreRefusedFromTheirHeaders) {
    namespace fs = std::filesystem;
    // The process ID keeps test processes running at the same time out of each other's folder; a
    // leftover folder of the same name is cleared first.
    const fs::path dir = fs::temp_directory_path() / ("pelagon-elf-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string module = fileBytes(PELAGON_TEST_PLUGIN);
    ASSERT_GT(module.size(), 8192u);
    // The unedited module must pass, or the refusals below would say nothing about the edits.
    EXPECT_EQ(problemOf(PELAGON_TEST_PLUGIN), "");
    // The file's bytes the segments hold; what follows them (section headers,
    // debugging information) the loader does not read.
    std::size_t mapped = 0;
    {
        Header h;
        std::memcpy(&h, module.data(), sizeof h);
        for (std::size_t i = 0; i < h.e_phnum; ++i) {
            Segment seg;
            std::memcpy(&seg, module.data() + h.e_phoff + i * sizeof seg, sizeof seg);
            // The maximum is taken over all segments, so the result does not depend on their
            // order. Cuts are measured against this end and not the file size, because a cut in
            // the unmapped tail would do no harm.
            mapped = std::max<std::size_t>(mapped, seg.p_offset + seg.p_filesz);
        }
    }
    // Ensures that the 4 KiB cut and the cut at half the mapped size both fall inside segment
    // content.
    ASSERT_GT(mapped, 8192u);

    struct Case {
        const char* name;
        std::string bytes;
        // A fragment that must occur somewhere in the message, so numbers that depend on the build
        // can be left out.
        const char* problem;
    };
    // Each case is the good module with one thing wrong. The 64-byte ELF header less one byte
    // gives the 63 in its message. The foreign machine is chosen to differ from the module's own,
    // even where that is S390. The program header offset near the top of the range makes offset
    // plus table size wrap around, so a plain sum compared with the file size would miss it.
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
             // PN_XNUM says that the real count is kept in the first section header, at e_shoff.
             // With that offset at the largest value, the reader must notice that the section
             // header is not in the file before it reads the count.
             h.e_phnum = PN_XNUM;
             h.e_shoff = ~ElfW(Off){0};
         }),
         "the program header count lies past the end of the file"},
        {"a segment whose end wraps around", withSegment(module, PT_LOAD, [](Segment& s) {
             // The start is 0xffffffffffffffef; adding 4096 wraps to 0xfef, which is less than the
             // file size. A check of the computed end alone would accept this segment.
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
        const std::string path = (dir / "module.so").string();
        { std::ofstream(path, std::ios::binary) << c.bytes; }
        // The block above closes the stream, so all bytes are written before the file is read.
        const std::string problem = problemOf(path);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
        std::string error;
        EXPECT_FALSE(host.LoadPlugin(path, error)) << c.name;
        // Full equality shows that the host passes on the header check's own message, and not one
        // from the system loader.
        EXPECT_EQ(error, path + ": cannot load the plug-in module: " + problem) << c.name;
    }
    EXPECT_TRUE(host.Modules().empty());

    // Files of other kinds: refused without waiting on a FIFO that has no
    // writer or reading a device that never ends.
    const std::string fifo = (dir / "fifo").string();
    // Opening a FIFO for reading normally blocks until a writer comes, so a check that opened it
    // would hang the test here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = (dir / "socket").string();
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most size - 1 bytes are copied into a zeroed structure, so the path stays terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // It is bind that creates the socket's name in the folder; socket alone makes no file.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::pair<std::string, std::string> special[] = {
        {fifo, "not a regular file but a FIFO"},
        {"/dev/zero", "not a regular file but a character device"},
        {socketPath, "not a regular file but a socket"},
        {dir.string(), "is a folder"},
        {(dir / "missing.so").string(), "No such file or directory"},
    };
    for (const auto& [path, problem] : special) {
        // These messages are compared whole, as they contain nothing that depends on the build.
        EXPECT_EQ(problemOf(path), problem) << path;
        std::string error;
        EXPECT_FALSE(host.LoadPlugin(path, error));
        EXPECT_EQ(error, path + ": cannot load the plug-in module: " + problem);
    }
    close(s);
    // Closing the socket does not remove its name, so that goes with the folder, as do the FIFO
    // and the last module written.
    fs::remove_all(dir);
}

// Shared objects that are not the plug-in: refused from their dynamic symbols
// before the loader maps them, so none of their code runs (each one's
// constructor leaves a mark). Only one with all five exports is mapped.
TEST(Module, SharedObjectsWithoutThePluginsExportsAreRefusedBeforeAnyOfTheirCodeRuns) {
    namespace fs = std::filesystem;
    const fs::path mark = fs::temp_directory_path() / ("pelagon-mark-" + std::to_string(getpid()));
    // Set before any load, because constructors run inside the load call, in this same process.
    ASSERT_EQ(setenv("PELAGON_TEST_MARK", mark.c_str(), 1), 0);
    struct Case {
        const char* path;
        const char* error;  // after "PATH: "
        // Whether the load is expected to get as far as mapping the file, and so to run its
        // constructor. The one case with true is refused as well, but by its version, which can be
        // asked for only once the module is mapped.
        bool mapped;
    };
    const Case cases[] = {
        {PELAGON_TEST_FOREIGN_NONE, "not a plug-in module: export LibDescription is missing", false},
        // Found by DT_HASH: a global and a weak function count, data does not.
        {PELAGON_TEST_FOREIGN_DATA, "not a plug-in module: export LibClassDesc is missing", false},
        {PELAGON_TEST_FOREIGN_ENTRY, "not a plug-in module: entry routine DllMain is missing", false},
        {PELAGON_TEST_FOREIGN_WHOLE, "built for host release 0, API 0; this host loads", true},
    };
    for (const Case& c : cases) {
        // Clears the mark of the case before, or of an earlier run, so that a mark found below
        // comes from this load.
        fs::remove(mark);
        pelagon::host::HeadlessHost host;
        std::string error;
        EXPECT_FALSE(host.LoadPlugin(c.path, error)) << c.path;
        // rfind with position 0 can match at the very start only, which makes this a prefix test;
        // the rest of the message is left open.
        EXPECT_EQ(error.rfind(std::string(c.path) + ": " + c.error, 0), 0u) << error;
        // Checked in both directions: a mark where none is expected means code ran too early, and
        // a missing one means the whole module was not mapped.
        EXPECT_EQ(fs::exists(mark), c.mapped) << c.path << (c.mapped ? ": was not mapped" : ": its constructor ran");
        EXPECT_TRUE(host.Modules().empty());
    }
    unsetenv("PELAGON_TEST_MARK");
    fs::remove(mark);
}

// The module with its dynamic segment, its tables or its hash table damaged:
// one line saying what, never a read outside the file, never the loader.
TEST(Module, DamagedDynamicSymbolsAreRefusedBeforeTheLoaderMapsTheFile) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("pelagon-dynamic-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The plug-in has a GNU hash table, the foreign module of all five exports a
    // DT_HASH one.
    const std::string gnu = fileBytes(PELAGON_TEST_PLUGIN);
    const std::string sysv = fileBytes(PELAGON_TEST_FOREIGN_WHOLE);
    // The second base file must be sound too, so that each refusal below comes from the edit. The
    // plug-in itself gets this check in the header test.
    ASSERT_EQ(problemOf(PELAGON_TEST_FOREIGN_WHOLE), "");
    // GNU hash words: buckets, first hashed symbol, bloom words (of an address
    // each), bloom shift; the bloom filter; the buckets; the chains.
    std::uint32_t bloom;
    // Byte 8 is the third header word, the number of bloom filter words.
    std::memcpy(&bloom, gnu.data() + tableOf(gnu, DT_GNU_HASH) + 8, 4);
    // Counted in 4-byte words: four for the header, then two for each 8-byte bloom word. With 2
    // bloom words the buckets begin at word 4 + 2 * 8 / 4 = 8.
    const std::size_t firstBucket = 4 + bloom * sizeof(ElfW(Addr)) / 4;
    std::uint32_t buckets;
    std::memcpy(&buckets, gnu.data() + tableOf(gnu, DT_GNU_HASH), 4);
    std::string emptyBuckets = gnu;
    // A zero bucket means that no symbol hashes there, so clearing them all hides every hashed
    // export while the table keeps its valid shape.
    for (std::size_t b = 0; b < buckets; ++b) emptyBuckets = withTableWord(emptyBuckets, DT_GNU_HASH, firstBucket + b, 0);
    // Retagging an entry makes the table it named disappear without moving other entries or the
    // end entry. DT_DEBUG is used because it names none of the tables looked for.
    const auto tag = [](ElfW(Sxword) to) { return [to](Dynamic& d) { d.d_tag = to; }; };
    // d_val and d_ptr share a union, so this sets sizes and addresses alike.
    const auto value = [](ElfW(Xword) to) { return [to](Dynamic& d) { d.d_un.d_val = to; }; };
    // The address is 0xfffffffffffffff7, as the messages show. Adding a 16-byte table wraps to 7,
    // so range checks must not rely on the sum.
    const ElfW(Xword) far = ~ElfW(Xword){0} - 8;
    // The loader reads the dynamic entries where the last dynamic segment's
    // address is mapped; without a loadable segment there it faults.
    Segment dynamic{};
    for (const Segment& s : segmentsOf(gnu)) {
        // No break here: the last dynamic segment wins, as in the loader.
        if (s.p_type == PT_DYNAMIC) dynamic = s;
    }
    const std::string unmappedDynamic = "cannot load the plug-in module: damaged: the dynamic segment (" +
                                        std::to_string(dynamic.p_filesz) +
                                        " bytes at address 0xfffffffffffffff7) lies outside the file bytes of the "
                                        "loadable segments";

    struct Case {
        const char* name;
        std::string bytes;
        std::string error;  // after "PATH: "
    };
    // Half of a 16-byte entry counts as 0 entries, and three entries end before the closing one. A
    // string table of size 1 holds just its leading zero byte, so the first named symbol already
    // points past it. In the DT_HASH table word 1 is the number of symbols: 0x40000000 chains of 4
    // bytes come to 2^32, which is 0 in 32-bit arithmetic, while 2 leaves just symbols 0 and 1 and
    // so hides the exports.
    const Case cases[] = {
        {"no dynamic segment", withSegment(gnu, PT_DYNAMIC, [](Segment& s) { s.p_type = PT_NULL; }),
         "cannot load the plug-in module: damaged: no dynamic segment"},
        {"a dynamic segment of half an entry",
         withSegment(gnu, PT_DYNAMIC, [](Segment& s) { s.p_filesz = sizeof(Dynamic) / 2; }),
         "cannot load the plug-in module: damaged: the dynamic segment (0 entries) has no end entry"},
        {"a dynamic segment at an address no loadable segment maps",
         withSegment(gnu, PT_DYNAMIC, [&](Segment& s) { s.p_vaddr = far; }), unmappedDynamic},
        {"a second dynamic segment, unmapped, after the module's own",
         withSegment(gnu, PT_GNU_STACK, [&](Segment& s) {
             // Turns the stack header into a copy of the dynamic one, with the same file offset
             // but an unmapped address. A check that stopped at the first dynamic segment, or
             // looked at file offsets alone, would let this through.
             s = dynamic;
             s.p_vaddr = far;
         }),
         unmappedDynamic},
        {"a dynamic segment cut before its end", withSegment(gnu, PT_DYNAMIC, [](Segment& s) { s.p_filesz = 3 * sizeof(Dynamic); }),
         "cannot load the plug-in module: damaged: the dynamic segment (3 entries) has no end entry"},
        {"no symbol table", withDynamic(gnu, DT_SYMTAB, tag(DT_DEBUG)),
         "cannot load the plug-in module: damaged: the dynamic segment names no symbol table"},
        {"no string table", withDynamic(gnu, DT_STRTAB, tag(DT_DEBUG)),
         "cannot load the plug-in module: damaged: the dynamic segment names no string table"},
        {"no hash table", withDynamic(gnu, DT_GNU_HASH, tag(DT_DEBUG)),
         "cannot load the plug-in module: damaged: the dynamic segment names no symbol hash table"},
        {"symbols of another size", withDynamic(gnu, DT_SYMENT, value(16)),
         "cannot load the plug-in module: damaged: dynamic symbols of 16 bytes"},
        {"a symbol table outside the file", withDynamic(gnu, DT_SYMTAB, value(far)),
         "cannot load the plug-in module: damaged: the dynamic symbol table ("},
        {"a string table longer than its segment", withDynamic(gnu, DT_STRSZ, value(gnu.size())),
         "cannot load the plug-in module: damaged: the dynamic string table ("},
        {"a string table shorter than its names", withDynamic(gnu, DT_STRSZ, value(1)),
         "cannot load the plug-in module: damaged: dynamic symbol 1 has its name past the end of the string table"},
        {"a GNU hash table outside the file", withDynamic(gnu, DT_GNU_HASH, value(far)),
         "cannot load the plug-in module: damaged: the GNU hash table (16 bytes at address 0xfffffffffffffff7) lies "
         "outside the file bytes of the loadable segments"},
        {"GNU hash buckets past the segment", withTableWord(gnu, DT_GNU_HASH, 0, 0xffffffffu),
         "cannot load the plug-in module: damaged: the GNU hash table ("},
        {"a GNU hash bucket below the hashed symbols", withTableWord(gnu, DT_GNU_HASH, 1, 0xfffffff0u),
         "below its first hashed symbol 4294967280"},
        {"a GNU hash chain past the segment", withTableWord(gnu, DT_GNU_HASH, firstBucket, 0x7fffffffu),
         "cannot load the plug-in module: damaged: the GNU hash chain of symbol 2147483647 runs past the end of its segment"},
        // No hashed symbols: only the undefined ones before them are read.
        {"empty GNU hash buckets", emptyBuckets, "not a plug-in module: export LibDescription is missing"},
        {"a hash table outside the file", withDynamic(sysv, DT_HASH, value(far)),
         "cannot load the plug-in module: damaged: the hash table (8 bytes at address 0xfffffffffffffff7)"},
        {"more hash chains than the segment holds", withTableWord(sysv, DT_HASH, 1, 0x40000000u),
         "cannot load the plug-in module: damaged: the hash table ("},
        {"a hash table of fewer symbols than the module's", withTableWord(sysv, DT_HASH, 1, 2),
         "not a plug-in module: export LibDescription is missing"},
    };
    pelagon::host::HeadlessHost host;
    for (const Case& c : cases) {
        const std::string path = (dir / "module.so").string();
        { std::ofstream(path, std::ios::binary) << c.bytes; }
        std::string error;
        EXPECT_FALSE(host.LoadPlugin(path, error)) << c.name;
        // The path must open the message, while the case's own text may stand anywhere after it,
        // because some cases give only the middle part.
        EXPECT_EQ(error.find(path + ": "), 0u) << c.name << ": " << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        // Damaged input must not break the message into several lines.
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": " << error;
    }
    // One host served all the cases, so this covers every refusal at once.
    EXPECT_TRUE(host.Modules().empty());
    fs::remove_all(dir);
}
