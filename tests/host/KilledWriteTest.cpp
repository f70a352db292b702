// A writer killed at any point of a save (SIGKILL: no handler, no clean-up)
// leaves the old file at the target's name, whole and readable. What the kill
// can leave is the writer's temporary beside it (".NAME.XXXXXX"); nothing can
// remove that, but it never takes the target's name.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "host/Scene.h"
#include "io/AtomicFile.h"

using namespace pelagon::host;
using pelagon::io::AtomicFile;
using pelagon::io::WriteFileAtomically;
using pelagon::test::ScopedObject;

namespace {

class KilledWrite : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pelagon-killed-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        target = dir + "/ocean.json";
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The names in the folder other than the target: each must be a temporary
    // of the target (".ocean.json." and six characters); they are removed.
    // Returns how many there were, or -1 after reporting a stranger.
    int removeTemporaries() {
        const std::string prefix = ".ocean.json.";
        int temporaries = 0;
        DIR* d = ::opendir(dir.c_str());
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n == "." || n == ".." || n == "ocean.json") continue;
            if (n.compare(0, prefix.size(), prefix) != 0 || n.size() != prefix.size() + 6) {
                ADD_FAILURE() << "a file that is no temporary of the target: " << n;
                temporaries = -1;
                break;
            }
            ::unlink((dir + "/" + n).c_str());
            ++temporaries;
        }
        ::closedir(d);
        return temporaries;
    }

    std::string dir;
    std::string target;
};

// A child process that runs body and never returns; it reports on ready once
// it is running. Killed (SIGKILL) by kill() or, should a check fail first, at the
// end of the scope.
class Child {
public:
    Child(int ready, const std::function<void()>& body) : pid(::fork()) {
        if (pid == 0) {
            const char byte = 1;
            if (::write(ready, &byte, 1) != 1) ::_exit(3);
            body();
            ::_exit(0);
        }
    }
    ~Child() { kill(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool running() const { return pid > 0; }
    void kill() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }

private:
    pid_t pid;
};

// Two objects with long key lists, over a hundred kilobytes: a save takes some
// milliseconds, a good part of them between the temporary's creation and its
// rename.
Scene bigScene(SimpleObject* o, int seedBase) {
    IParamBlock* b = o->pblock;
    for (int k = 0; k < 400; ++k) b->SetKey(0, k * 160, 100.0f + static_cast<float>(k) / 3.0f);
    for (int k = 0; k < 400; ++k) b->SetKey(3, k * 160 - 32000, 1000.0f - static_cast<float>(k) / 7.0f);
    Scene scene;
    for (int i = 0; i < 2; ++i) {
        b->SetValue(4, 0, seedBase + i);
        SceneObject record;
        std::string error;
        EXPECT_TRUE(CaptureObject(o, record, error)) << error;
        scene.objects.push_back(record);
    }
    return scene;
}

// Whether two scenes hold the same objects, bit for bit.
bool sameScene(const Scene& a, const Scene& b) {
    auto sameKeys = [](const std::vector<ParamKey>& x, const std::vector<ParamKey>& y) {
        return x.size() == y.size() &&
               std::equal(x.begin(), x.end(), y.begin(), [](const ParamKey& p, const ParamKey& q) {
                   return p.time == q.time && std::memcmp(&p.value, &q.value, sizeof p.value) == 0;
               });
    };
    auto sameParameter = [&](const SceneParameter& p, const SceneParameter& q) {
        return p.name == q.name && p.type == q.type && p.intValue == q.intValue &&
               std::memcmp(&p.floatValue, &q.floatValue, sizeof p.floatValue) == 0 && sameKeys(p.keys, q.keys);
    };
    auto sameObject = [&](const SceneObject& o, const SceneObject& r) {
        return o.classId == r.classId && o.className == r.className && o.blockVersion == r.blockVersion &&
               o.parameters.size() == r.parameters.size() &&
               std::equal(o.parameters.begin(), o.parameters.end(), r.parameters.begin(), sameParameter);
    };
    return a.objects.size() == b.objects.size() &&
           std::equal(a.objects.begin(), a.objects.end(), b.objects.begin(), sameObject);
}

}  // namespace

// The child saves two scenes over each other, again and again, and is killed:
// in even trials after a delay that grows from nothing to a few saves' time, in
// odd ones a little after a temporary appears, which is while the bytes are
// written, synced or renamed. After every kill the target is one of the two
// scenes, whole, and loads as it.
TEST_F(KilledWrite, ASceneSaveKilledAnywhereLeavesAWholeScene) {
    ScopedObject o;
    const Scene first = bigScene(o.get(), 1);
    const Scene second = bigScene(o.get(), 1000);
    const std::string firstText = SerializeScene(first);
    const std::string secondText = SerializeScene(second);
    ASSERT_NE(firstText, secondText);
    ASSERT_GT(firstText.size(), 100000u);

    auto temporaryExists = [&] {
        bool found = false;
        DIR* d = ::opendir(dir.c_str());
        while (dirent* e = ::readdir(d)) found = found || std::string(e->d_name).rfind(".ocean.json.", 0) == 0;
        ::closedir(d);
        return found;
    };
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    int leftTemporaries = 0;
    for (int trial = 0; trial < 32; ++trial) {
        std::string error;
        ASSERT_TRUE(WriteFileAtomically(target, firstText, error)) << error;
        Child child(pipe[1], [&] {
            for (int n = 0;; ++n) {
                std::string ignored;
                SaveScene(target, n % 2 == 0 ? second : first, ignored);
            }
        });
        ASSERT_TRUE(child.running());
        char byte = 0;
        ASSERT_EQ(::read(pipe[0], &byte, 1), 1);
        long delay = trial / 2 * 500000L;  // 0 to 7.5 ms
        if (trial % 2 == 1) {
            // A few thousand looks; the kill follows whether or not one was seen.
            for (int polls = 0; polls < 4000 && !temporaryExists(); ++polls) {
                const timespec poll{0, 10000L};
                ::nanosleep(&poll, nullptr);
            }
            delay = (trial / 2 % 4) * 100000L;  // 0 to 0.3 ms
        }
        const timespec wait{0, delay};
        ::nanosleep(&wait, nullptr);
        child.kill();

        const std::string text = contents(target);
        ASSERT_TRUE(text == firstText || text == secondText)
            << "trial " << trial << ": the target holds " << text.size() << " bytes of neither scene";
        Scene loaded;
        ASSERT_TRUE(LoadScene(target, loaded, error)) << "trial " << trial << ": " << error;
        EXPECT_TRUE(sameScene(loaded, text == firstText ? first : second)) << "trial " << trial;
        const int temporaries = removeTemporaries();
        ASSERT_GE(temporaries, 0) << "trial " << trial;
        leftTemporaries += temporaries;
    }
    ::close(pipe[0]);
    ::close(pipe[1]);
    // How many kills landed between a temporary's creation and its rename (on a
    // disk, most odd trials); the assertions above hold however many did.
    RecordProperty("killed_mid_write", leftTemporaries);
}

// The writer stops after each piece until it is told to go on, so the kill lands
// exactly after k pieces, for every k, and just before the commit.
TEST_F(KilledWrite, AFileKilledAfterAnyPieceKeepsTheOldContents) {
    const std::string old = "the old contents\n";
    const std::string piece(4096, 'n');
    constexpr int kPieces = 24;

    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    for (int killAfter = 0; killAfter <= kPieces + 1; ++killAfter) {
        { std::ofstream(target, std::ios::binary) << old; }
        // Reports once opened and after each piece; commits only when told to
        // after the last one.
        Child child(ready[1], [&] {
            AtomicFile file;
            if (!file.open(target)) ::_exit(4);
            for (int k = 0; k <= kPieces; ++k) {
                const char byte = 1;
                char reply = 0;
                if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &reply, 1) != 1) ::_exit(5);
                if (k < kPieces && !file.write(piece.data(), piece.size())) ::_exit(6);
            }
            if (!file.commit()) ::_exit(7);
            const char done = 2;
            if (::write(ready[1], &done, 1) != 1) ::_exit(5);
            ::pause();
        });
        ASSERT_TRUE(child.running());
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);  // running
        // Reports 0 .. killAfter-1 are answered; the kill follows report killAfter.
        for (int k = 0; k <= killAfter && k <= kPieces; ++k) {
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
            if (k < killAfter) {
                ASSERT_EQ(::write(go[1], "g", 1), 1);
            }
        }
        if (killAfter > kPieces) {
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
            ASSERT_EQ(byte, 2) << "the child did not commit";
        }
        child.kill();

        if (killAfter > kPieces) {
            EXPECT_EQ(contents(target), std::string(piece.size() * kPieces, 'n')) << "after the commit";
            EXPECT_EQ(removeTemporaries(), 0) << "after the commit";
            continue;
        }
        EXPECT_EQ(contents(target), old) << "killed after " << killAfter << " pieces";
        // The one temporary holds what was written before the kill.
        std::vector<std::string> names;
        DIR* d = ::opendir(dir.c_str());
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n.rfind(".ocean.json.", 0) == 0) names.push_back(n);
        }
        ::closedir(d);
        ASSERT_EQ(names.size(), 1u) << "killed after " << killAfter << " pieces";
        EXPECT_EQ(contents(dir + "/" + names[0]).size(), piece.size() * static_cast<std::size_t>(killAfter));
        EXPECT_EQ(removeTemporaries(), 1);
    }
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}
