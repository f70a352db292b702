// SHA-256 by OpenSSL's libcrypto.
#include "io/Sha256.h"

#include <openssl/evp.h>

#include <new>

namespace pelagon::io {

// libcrypto fails these calls only when it cannot allocate: a digest of bytes
// in memory cannot fail otherwise.
struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
};

Sha256::Sha256() : state(new State) {
    state->context = EVP_MD_CTX_new();
    if (!state->context || EVP_DigestInit_ex(state->context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(state->context);
        delete state;
        throw std::bad_alloc();
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(state->context);
    delete state;
}

void Sha256::update(const void* data, std::size_t n) {
    if (n > 0 && EVP_DigestUpdate(state->context, data, n) != 1) throw std::bad_alloc();
}

std::array<std::uint8_t, 32> Sha256::finish() {
    std::array<std::uint8_t, 32> digest{};
    unsigned length = 0;
    if (EVP_DigestFinal_ex(state->context, digest.data(), &length) != 1) throw std::bad_alloc();
    return digest;
}

}  // namespace pelagon::io
