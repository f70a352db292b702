// SHA-256 by the system's CNG (bcrypt.dll).
#include "io/Sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <new>

namespace pelagon::io {

// CNG fails these calls only when it cannot allocate: a digest of bytes in
// memory cannot fail otherwise.
struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256::Sha256() : state(new State) {
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&state->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !BCRYPT_SUCCESS(BCryptCreateHash(state->algorithm, &state->hash, nullptr, 0, nullptr, 0, 0))) {
        // The destructor does not run when the constructor throws, so whatever was acquired is
        // released here. A null algorithm means the first call failed.
        if (state->algorithm) BCryptCloseAlgorithmProvider(state->algorithm, 0);
        delete state;
        throw std::bad_alloc();
    }
}

Sha256::~Sha256() {
    // The hash was created from the provider, so it goes first.
    BCryptDestroyHash(state->hash);
    BCryptCloseAlgorithmProvider(state->algorithm, 0);
    delete state;
}

void Sha256::update(const void* data, std::size_t n) {
    auto* bytes = static_cast<UCHAR*>(const_cast<void*>(data));
    while (n > 0) {
        // CNG takes a 32-bit length, so larger input goes in pieces of at most 1 GiB: 2.5 GiB
        // becomes 1, 1 and 0.5.
        const ULONG piece = n > 0x40000000u ? 0x40000000u : static_cast<ULONG>(n);
        if (!BCRYPT_SUCCESS(BCryptHashData(state->hash, bytes, piece, 0))) throw std::bad_alloc();
        bytes += piece;
        n -= piece;
    }
}

std::array<std::uint8_t, 32> Sha256::finish() {
    std::array<std::uint8_t, 32> digest{};
    // The hash was created without the reusable flag, so finishing ends it: no update or second
    // finish may follow.
    if (!BCRYPT_SUCCESS(BCryptFinishHash(state->hash, digest.data(), ULONG(digest.size()), 0))) throw std::bad_alloc();
    return digest;
}

}  // namespace pelagon::io
