/*
 * Hashes known messages with Sha256 and compares the hex digests, repeating each with other piece
 * sizes so that bytes carried over between update calls are tested too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "io/Sha256.h"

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
