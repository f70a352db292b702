#include <gtest/gtest.h>

#include <string>

#include "io/Sha256.h"

using pelagon::io::Sha256;

namespace {

std::string digestOf(const std::string& text) {
    Sha256 sha;
    sha.update(text.data(), text.size());
    return sha.finishHex();
}

}  // namespace

// The FIPS 180-4 examples, including the two-block message and the million a's.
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
    for (const Case& c : cases) EXPECT_EQ(digestOf(c.message), c.digest) << c.message.size() << " bytes";
}

// Pieces of every size around the 64-byte block and the 56-byte padding limit
// give the digest of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::string message;
    for (int i = 0; i < 300; ++i) message.push_back(char(i * 7 + 3));
    for (std::size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
        const std::string whole = digestOf(message.substr(0, length));
        for (std::size_t piece : {1u, 3u, 55u, 64u, 100u}) {
            Sha256 sha;
            for (std::size_t at = 0; at < length; at += piece)
                sha.update(message.data() + at, std::min(piece, length - at));
            EXPECT_EQ(sha.finishHex(), whole) << length << " bytes in pieces of " << piece;
        }
    }
}
