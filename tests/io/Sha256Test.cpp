#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "io/Sha256.h"
#include "io/Sha256State.h"

using pelagon::io::Sha256;

// The FIPS 180-4 examples (the two-block message and the million a's among
// them), each given whole and in uneven pieces.
TEST(Sha256, KnownAnswers) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        // SHA-256 works on 64-byte blocks. Size plus one gives the whole message in one call, 55
        // does not divide a block evenly, and 4099 is 64 blocks and 3 bytes. The empty message
        // gets no update at all.
        for (std::size_t piece : {c.message.size() + 1, std::size_t(1), std::size_t(55), std::size_t(4099)}) {
            Sha256 sha;
            for (std::size_t at = 0; at < c.message.size(); at += piece)
                sha.update(c.message.data() + at, std::min(piece, c.message.size() - at));
            EXPECT_EQ(sha.finishHex(), c.digest) << c.message.size() << " bytes in pieces of " << piece;
        }
    }
}

// A resumable hash written out and taken up again by another object at any
// byte (inside a block, on a block's edge, after several) gives the digest of
// the whole; text that is no state is refused.
TEST(Sha256State, SavedAndLoadedAnywhereGivesTheWholeDigest) {
    if (!pelagon::io::Sha256State::available()) GTEST_SKIP() << "this build's library keeps its hash state to itself";
    std::string message;
    for (int i = 0; i < 1000; ++i) message += char('a' + (i * 7) % 26);
    Sha256 whole;
    whole.update(message.data(), message.size());
    const auto expected = whole.finish();
    for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(55), std::size_t(63), std::size_t(64),
                            std::size_t(65), std::size_t(640), message.size()}) {
        pelagon::io::Sha256State first;
        first.update(message.data(), cut);
        EXPECT_EQ(first.bytes(), cut);
        pelagon::io::Sha256State second;
        ASSERT_TRUE(second.load(first.save())) << cut;
        second.update(message.data() + cut, message.size() - cut);
        EXPECT_EQ(second.finish(), expected) << "cut at " << cut;
    }
    pelagon::io::Sha256State some;
    some.update(message.data(), 70);
    const std::string saved = some.save();
    std::string wrongCount = saved;
    wrongCount[2 * 44 - 1] = wrongCount[2 * 44 - 1] == '1' ? '2' : '1';  // the open block's length
    for (const std::string& text : {std::string(), std::string("zz") + saved.substr(2), saved.substr(0, saved.size() - 2),
                                    saved + "00", wrongCount}) {
        pelagon::io::Sha256State refused;
        EXPECT_FALSE(refused.load(text)) << text;
    }
}
