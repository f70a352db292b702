/*
 * Takes AtomicFile through its calls, open, then write, then commit, in a real temporary directory
 * and checks what is on disk after each way a write can end: committed, discarded, destroyed or
 * failed. The checks look at the target's contents, the error text and the directory listing,
 * which shows whether a temporary was left behind. The umask, the file size limit and the signal
 * handler belong to the whole process, so the tests that change them set the saved value again.
 * The FIFO tests need a second thread, because data moves through a FIFO only while both ends are
 * open.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "io/AtomicFile.h"

using pelagon::io::AtomicFile;
using pelagon::io::Sync;

namespace {

// A fresh directory per test, removed with everything in it afterwards.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pelagon-atomic-XXXXXX";
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable array and
        // not a pointer to a literal.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    static void put(const std::string& file, const std::string& text) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the caller goes on.
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string contents(const std::string& file) {
        // A file that cannot be opened reads as an empty string, so a match with non-empty text
        // also shows that the file exists.
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Names in the directory, temporaries included.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        DIR* d = ::opendir(dir.c_str());
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
        return names;
    }

    std::string dir;
};

using Names = std::vector<std::string>;

}  // namespace

// Synced now or with a record later, the commit puts the whole file in place.
TEST_F(AtomicFileTest, CommitReplacesTheFileWholeAndKeepsItsPermissions) {
    for (Sync sync : {Sync::Now, Sync::Later}) {
        const std::string target = path("ocean.obj");
        put(target, "old contents\n");
        // 0640 differs from mkstemp's 0600 and from the 0644 a new file gets under umask 022, so
        // finding it after the commit means it was taken over from the old file.
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

        AtomicFile file;
        ASSERT_TRUE(file.open(target)) << file.error();
        EXPECT_TRUE(file.write("v 1 2 3\n", 8));
        // Until the commit, readers see the old file.
        EXPECT_EQ(contents(target), "old contents\n");
        // The two names are the target and the temporary beside it.
        EXPECT_EQ(entries().size(), 2u);
        ASSERT_TRUE(file.commit(sync)) << file.error();

        EXPECT_EQ(contents(target), "v 1 2 3\n");
        EXPECT_EQ(entries(), Names{"ocean.obj"});
        struct stat st;
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

TEST_F(AtomicFileTest, ANewFileGetsTheUsualPermissions) {
    // The expected mode depends on the umask, so the test sets its own: 0666 without 022 is 0644.
    mode_t old = ::umask(022);
    AtomicFile file;
    ASSERT_TRUE(file.open(path("new.obj")));
    ASSERT_TRUE(file.commit());
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::stat(path("new.obj").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);  // not mkstemp's 0600
}

TEST_F(AtomicFileTest, AnAbandonedFileLeavesTheOldOneUntouched) {
    const std::string target = path("ocean.obj");
    put(target, "old contents\n");
    {
        // The inner block makes the destructor run before the checks below, with 9 bytes written
        // and no commit.
        AtomicFile file;
        ASSERT_TRUE(file.open(target));
        ASSERT_TRUE(file.write("half a fi", 9));
    }  // destroyed without commit
    EXPECT_EQ(contents(target), "old contents\n");
    EXPECT_EQ(entries(), Names{"ocean.obj"});

    AtomicFile file;
    ASSERT_TRUE(file.open(target));
    // An explicit discard must end like the destructor does, and the object outlives it, so a
    // later commit has to report failure.
    file.discard();
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(contents(target), "old contents\n");
    EXPECT_EQ(entries(), Names{"ocean.obj"});
}

TEST_F(AtomicFileTest, AMissingDirectoryIsNamedWithTheReason) {
    const std::string target = path("missing/ocean.obj");
    AtomicFile file;
    EXPECT_FALSE(file.open(target));
    // The message names the path the caller gave, not the temporary's, followed by the system's
    // text for ENOENT.
    EXPECT_EQ(file.error(), "cannot write \"" + target + "\": No such file or directory");
    // After a failed open the object holds no file; write and commit must then return false.
    EXPECT_FALSE(file.write("x", 1));
    EXPECT_FALSE(file.commit());
    EXPECT_TRUE(entries().empty());
}

TEST_F(AtomicFileTest, AFailedWriteRemovesTheTemporaryAndKeepsTheOldFile) {
    const std::string target = path("ocean.obj");
    put(target, "old contents\n");

    // Files may grow to 1000 bytes; a longer write fails with EFBIG instead of
    // the signal, which is ignored for the duration.
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    small.rlim_cur = 1000;
    // This comes before the limit is lowered, because the default action of SIGXFSZ ends the
    // process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    AtomicFile file;
    // Results are kept in variables and asserted only after the limit is restored: a failing
    // ASSERT returns from the test at once and would leave the limit in force for the tests that
    // follow.
    bool opened = file.open(target);
    std::string chunk(4096, 'x');
    // Of the 4096 bytes the system can take the first 1000 and return a short count; EFBIG comes
    // when writing goes on at the limit. The failure is therefore seen only if the remainder is
    // tried as well.
    bool wrote = opened && file.write(chunk.data(), chunk.size());
    bool committed = file.commit();

    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(opened);
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(committed);
    // The commit after the failed write must not replace the first reason with one of its own.
    EXPECT_EQ(file.error(), "cannot write \"" + target + "\": File too large");
    EXPECT_EQ(contents(target), "old contents\n");
    EXPECT_EQ(entries(), Names{"ocean.obj"});
}

TEST_F(AtomicFileTest, ADirectoryInTheWayFailsTheRenameAndStaysAsItWas) {
    const std::string target = path("taken");
    ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
    AtomicFile file;
    // Opening succeeds because the temporary has its own name; the clash appears when commit
    // renames a file onto a directory, which the system refuses with EISDIR.
    ASSERT_TRUE(file.open(target));
    ASSERT_TRUE(file.write("data", 4));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.error(), "cannot write \"" + target + "\": Is a directory");
    EXPECT_EQ(entries(), Names{"taken"});
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(AtomicFileTest, ALongNameStillGetsATemporaryBesideIt) {
    // File names are commonly limited to 255 bytes. With 250 in use, a temporary named after the
    // whole target plus a suffix such as ".XXXXXX" would need 257 and could not be created.
    const std::string name(250, 'n');
    AtomicFile file;
    ASSERT_TRUE(file.open(path(name))) << file.error();
    ASSERT_TRUE(file.write("ok", 2));
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_EQ(contents(path(name)), "ok");
}

// A target that exists and is not a regular file is written straight into and
// stays what it was: /dev/null discards, /dev/full reports the full disk, a
// FIFO streams to its reader. A FIFO without a reader is refused at once, a
// socket always; nothing is left beside them.
TEST_F(AtomicFileTest, SpecialTargetsAreWrittenInPlaceNeverReplaced) {
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = path("socket");
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed above and at most size minus one bytes are copied, so the path stays
    // terminated. The bind below then creates the socket's entry in the directory.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        std::string target;
        std::string error;  // empty: written and committed
    };
    const Case cases[] = {
        {"/dev/null", ""},
        {"/dev/full", "cannot write \"/dev/full\": No space left on device"},
        {fifo, "cannot write \"" + fifo + "\": no process reads the FIFO"},
        {socketPath, "cannot write \"" + socketPath +
                         "\": it is a socket; an output goes to a file, a FIFO or a character device"},
    };
    for (const Case& c : cases) {
        struct stat before {};
        ASSERT_EQ(::stat(c.target.c_str(), &before), 0);
        AtomicFile file;
        // The chain stops at the first call that fails, so the expected text may come from open,
        // write or commit.
        const bool done = file.open(c.target) && file.write("v 0 0 0\n", 8) && file.commit();
        EXPECT_EQ(done, c.error.empty()) << c.target;
        EXPECT_EQ(file.error(), c.error) << c.target;
        struct stat after {};
        ASSERT_EQ(::stat(c.target.c_str(), &after), 0);
        // A rename would bring in the inode of the temporary; the same number before and after
        // means the target itself was kept.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.target << " was replaced";
        EXPECT_EQ(after.st_mode, before.st_mode) << c.target;
    }
    EXPECT_EQ(entries(), (Names{"fifo", "socket"}));
    ::close(s);
}

// With a reader the FIFO streams; a reader that leaves early gives an error,
// not the signal SIGPIPE.
TEST_F(AtomicFileTest, AFifoStreamsToItsReaderAndAReaderThatLeavesIsAnError) {
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // 1 MiB is more than a pipe holds by default on Linux (64 KiB), so the writer has to wait for
    // the reader and carry on several times.
    const std::string text(1 << 20, 'x');
    std::string received;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        // The reader gets end of file only when the last writer closes. The AtomicFile is still
        // alive at the join below, so commit itself has to close the FIFO.
        received.assign(std::istreambuf_iterator<char>(in), {});
    });
    // The writer may open before the reader does: retry until it is there.
    AtomicFile file;
    while (!file.open(fifo)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(file.write(text.data(), text.size()) && file.commit()) << file.error();
    reader.join();
    EXPECT_EQ(received.size(), text.size());

    std::thread early([&] {
        std::ifstream in(fifo, std::ios::binary);
        char first[16];
        in.read(first, sizeof first);
    });
    AtomicFile again;
    while (!again.open(fifo)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bool written = true;
    // The bound of 64 MiB turns a write that keeps succeeding into a failed expectation instead of
    // an endless loop.
    for (int i = 0; i < 64 && written; ++i) written = again.write(text.data(), text.size());
    early.join();
    EXPECT_FALSE(written);
    EXPECT_EQ(again.error(), "cannot write \"" + fifo + "\": Broken pipe");
    // If SIGPIPE is blocked during a write, it stays pending and would strike once unblocked, so
    // surviving the write is not enough and the pending set is checked too.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "no SIGPIPE left pending";
    EXPECT_EQ(entries(), (Names{"fifo"}));
}
