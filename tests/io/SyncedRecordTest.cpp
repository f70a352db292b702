/*
 * Checks that a batch of files is synced before the record that follows it is written, and that
 * one missing file fails the whole batch. The fixture gives each test a fresh directory, where
 * files are committed with Sync::Later before the batch call is made on their paths. Two tests go
 * through WriteRecordAfter and look for the record on disk; the last calls SyncFiles directly on a
 * table of batches.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "io/AtomicFile.h"
#include "io/SyncedRecord.h"

using namespace pelagon::io;

namespace {

class SyncedRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/pelagon-record-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    // GoogleTest runs this even after a fatal failure in SetUp; dir is then still empty and the
    // command names no directory.
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        // The empty braces make the end-of-stream iterator. A file that cannot be opened reads as
        // an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void writeLater(const std::string& name, const std::string& text) {
        AtomicFile file;
        // The chain stops at the first step that fails, so error() is printed for that step. A
        // failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(file.open(path(name)) && file.write(text.data(), text.size()) && file.commit(Sync::Later))
            << file.error();
    }

    std::string dir;
};

}  // namespace

TEST_F(SyncedRecordTest, TheRecordFollowsItsFiles) {
    writeLater("a.0000.exr", "first");
    writeLater("a.0001.exr", "second");
    std::string error;
    ASSERT_TRUE(WriteRecordAfter({path("a.0000.exr"), path("a.0001.exr")}, path("bake.json"), "{}\n", error)) << error;
    EXPECT_EQ(contents(path("bake.json")), "{}\n");
    EXPECT_EQ(contents(path("a.0001.exr")), "second");
}

// A file that cannot be synced (here: gone) is named, and no record is written.
TEST_F(SyncedRecordTest, AFileThatCannotBeSyncedLeavesNoRecord) {
    writeLater("a.0000.exr", "first");
    std::string error;
    EXPECT_FALSE(WriteRecordAfter({path("a.0000.exr"), path("gone.exr")}, path("bake.json"), "{}\n", error));
    EXPECT_EQ(error, "cannot sync \"" + path("gone.exr") + "\": No such file or directory");
    EXPECT_NE(::access(path("bake.json").c_str(), F_OK), 0);
}

// Files in several places at once: one filesystem synced whole, another file by
// file (/dev/shm), a FIFO with no reader and a device that have nothing to sync.
// None may be waited on, none may hide a missing file.
TEST_F(SyncedRecordTest, FilesOfEveryKindInOneBatch) {
    writeLater("a.0000.exr", "first");
    writeLater("a.0001.exr", "second");
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    // This file lies outside dir, so TearDown does not remove it; the process id keeps parallel
    // runs apart.
    const std::string shm = "/dev/shm/pelagon-record-" + std::to_string(::getpid());
    {
        AtomicFile file;
        ASSERT_TRUE(file.open(shm) && file.write("x", 1) && file.commit(Sync::Later)) << file.error();
    }
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::string missing;  // the file the error names, or none
    };
    const std::vector<Case> cases = {
        {"one folder", {path("a.0000.exr"), path("a.0001.exr")}, ""},
        {"two filesystems", {path("a.0000.exr"), shm, path("a.0001.exr")}, ""},
        {"a FIFO without a reader and a device", {path("pipe"), path("a.0000.exr"), "/dev/null"}, ""},
        {"a missing file after good ones", {path("a.0000.exr"), path("a.0001.exr"), path("gone.exr")},
         path("gone.exr")},
        {"a missing file on the second filesystem", {path("a.0000.exr"), shm + ".gone"}, shm + ".gone"},
        {"nothing", {}, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        const bool synced = SyncFiles(c.files, error);
        // An empty missing means success is expected, so the batch with no files must return true.
        EXPECT_EQ(synced, c.missing.empty()) << c.what << ": " << error;
        if (!c.missing.empty()) {
            EXPECT_EQ(error, "cannot sync \"" + c.missing + "\": No such file or directory") << c.what;
        }
    }
    ::unlink(shm.c_str());
}
