/*
 * Checks a writer that fixes the size of a file when it is opened, takes pieces at offsets and
 * puts the result at the target path only on commit. Until then the bytes are in a temporary file
 * in the target's folder, so the tests count the folder's entries to see whether one exists or was
 * left behind. The calls go in the order open, writeAt, commit, with digest before the commit
 * where it is used. A failed call returns false and leaves its reason in error().
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "io/PresizedFile.h"
#include "io/Sha256.h"

using pelagon::io::PresizedFile;
using pelagon::io::Sha256;

namespace {

class PresizedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps apart runs that share the same temporary folder, even when they
        // run at once.
        dir = std::filesystem::path(::testing::TempDir()) /
              ("presized-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(std::random_device{}()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::size_t entries() {
        // A default-constructed directory_iterator is the end of any listing, so the distance is
        // the number of entries.
        return std::size_t(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
    }

    std::filesystem::path dir;
};

}  // namespace

TEST_F(PresizedFileTest, PiecesInAnyOrderThenCommit) {
    const std::string path = (dir / "cache.pc2").string();
    PresizedFile file;
    ASSERT_TRUE(file.open(path, 12)) << file.error();
    EXPECT_FALSE(std::filesystem::exists(path));  // only the temporary so far
    ASSERT_TRUE(file.writeAt(8, "ijkl"));
    ASSERT_TRUE(file.writeAt(0, "abcd"));
    ASSERT_TRUE(file.writeAt(4, "efgh"));
    // Offset 10 plus 3 bytes is 13, more than the 12 given to open. The refused piece must leave
    // the others intact: the digest and the commit below still succeed.
    EXPECT_FALSE(file.writeAt(10, "xyz"));  // beyond the end
    EXPECT_NE(file.error().find("beyond the end"), std::string::npos);
    Sha256 sha;
    sha.update("abcdefghijkl", 12);
    // The digest follows the order of the bytes in the file, not the order in which the pieces
    // were written.
    EXPECT_EQ(file.digest(), sha.finishHex());
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_EQ(read(path), "abcdefghijkl");
    EXPECT_EQ(entries(), 1u);  // no temporary left
}

TEST_F(PresizedFileTest, UnwrittenBytesAreZeros) {
    const std::string path = (dir / "gap").string();
    PresizedFile file;
    ASSERT_TRUE(file.open(path, 6));
    ASSERT_TRUE(file.writeAt(2, "ab"));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(read(path), std::string("\0\0ab\0\0", 6));
}

TEST_F(PresizedFileTest, WithoutCommitTheOldFileStays) {
    const std::string path = (dir / "old").string();
    std::ofstream(path) << "precious";
    {
        PresizedFile file;
        ASSERT_TRUE(file.open(path, 4));
        ASSERT_TRUE(file.writeAt(0, "new!"));
        // The old file and the temporary are there side by side. Leaving the block destroys the
        // writer, which has to remove the temporary.
        EXPECT_EQ(entries(), 2u);
    }
    EXPECT_EQ(read(path), "precious");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(PresizedFileTest, MissingFolderIsAnErrorNamingThePath) {
    PresizedFile file;
    const std::string path = (dir / "no" / "such.mdd").string();
    EXPECT_FALSE(file.open(path, 4));
    EXPECT_NE(file.error().find(path), std::string::npos) << file.error();
    // After a failed open the other calls must fail as well, not write to a file that was never
    // opened.
    EXPECT_FALSE(file.writeAt(0, "x"));
    EXPECT_FALSE(file.commit());
}

// A device or a FIFO at the path is refused, not replaced by the rename.
TEST_F(PresizedFileTest, ATargetThatIsNotARegularFileIsRefused) {
    const std::filesystem::path fifo = dir / "cache.pc2";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& target : {fifo.string(), std::string("/dev/null")}) {
        PresizedFile file;
        EXPECT_FALSE(file.open(target, 64));
        EXPECT_NE(file.error().find("cannot write \"" + target + "\": it is "), std::string::npos) << file.error();
        EXPECT_NE(file.error().find("; a point cache is written at offsets, into a regular file"), std::string::npos);
    }
    // The FIFO must still be one. An entry count of 1 shows that no temporary was left beside it.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(entries(), 1u);
}
