/*
 * Draws secrets and unbiased numbers from the kernel's random source, and hashes and compares
 * secrets with OpenSSL.
 */
#include "Secrets.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <stdexcept>
#include <sys/random.h>

namespace server {

namespace {

void randomBytes(unsigned char* out, std::size_t n) {
    // getrandom may deliver fewer bytes than asked, so the loop goes on until the buffer is full.
    while (n > 0) {
        ssize_t got = ::getrandom(out, n, 0);
        if (got < 0) throw std::runtime_error("no random source");
        out += got;
        n -= static_cast<std::size_t>(got);
    }
}

std::string hex(const unsigned char* bytes, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

} // namespace

std::string newSecret() {
    unsigned char bytes[16];
    randomBytes(bytes, sizeof bytes);
    return hex(bytes, sizeof bytes);
}

std::string secretHash(const std::string& secret) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!EVP_Digest(secret.data(), secret.size(), digest, &n, EVP_sha256(), nullptr))
        throw std::runtime_error("sha256 failed");
    return hex(digest, n);
}

bool sameSecret(const std::string& a, const std::string& b) {
    // The lengths are compared first because CRYPTO_memcmp reads `a.size()` bytes from both; its
    // running time does not depend on where they differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

unsigned randomBelow(unsigned bound) {
    if (bound <= 1) return 0;
    // `limit` is a multiple of `bound`, so each remainder is equally likely: with 32-bit unsigned
    // and a bound of 24 it is 4294967280, and the 16 values from there up are drawn again.
    const unsigned limit = ~0u - (~0u % bound); // no bias towards small numbers
    for (;;) {
        unsigned v = 0;
        randomBytes(reinterpret_cast<unsigned char*>(&v), sizeof v);
        if (v < limit) return v % bound;
    }
}

} // namespace server
