/*
 * Derives an Ed25519 key pair from a fixed text and signs messages with it. The constructor hashes
 * the text into a seed and keeps that with the encoded public key. Sign rebuilds the private key
 * from the seed on each call, so no OpenSSL object is kept between calls. OpenSSL failures that
 * are detected become exceptions.
 */
#include "maker/package_signer.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

namespace kelvarin::sandbox {

namespace {

constexpr std::string_view kSeedText = "kelvarin sandbox maker site: demo update key";

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct MdContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::unique_ptr<EVP_PKEY, PkeyDeleter> PrivateKey(const std::string& seed) {
    // A raw Ed25519 private key is exactly 32 bytes, which is the length of a SHA-256 digest.
    // Changing the hash to one of another length would make this fail.
    std::unique_ptr<EVP_PKEY, PkeyDeleter> key(EVP_PKEY_new_raw_private_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(seed.data()),
        seed.size()));
    if (!key) {
        throw std::runtime_error("cannot make the sandbox signing key");
    }
    return key;
}

std::string Base64(const std::string& raw) {
    // Four characters for every three bytes begun, plus the NUL that EVP_EncodeBlock writes. For
    // 32 bytes that is 4 * 11 + 1 = 45, cut to 44 below.
    std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(raw.data()),
                                       static_cast<int>(raw.size()));
    out.resize(static_cast<size_t>(length));
    return out;
}

}  // namespace

PackageSigner::PackageSigner() {
    seed_.resize(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char*>(kSeedText.data()), kSeedText.size(),
           reinterpret_cast<unsigned char*>(seed_.data()));
    const auto key = PrivateKey(seed_);
    std::string raw(32, '\0');
    // Goes in as the room available and comes back as the bytes written, hence the comparison
    // afterwards.
    size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()),
                                    &length) != 1 ||
        length != raw.size()) {
        throw std::runtime_error("cannot read the sandbox public key");
    }
    publicKey_ = Base64(raw);
}

std::string PackageSigner::Sign(std::string_view message) const {
    const auto key = PrivateKey(seed_);
    const std::unique_ptr<EVP_MD_CTX, MdContextDeleter> context(EVP_MD_CTX_new());
    std::string signature(64, '\0');
    size_t length = signature.size();
    // The digest argument stays null because Ed25519 does its own hashing. It also needs the
    // one-shot EVP_DigestSign, not the update and final calls.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1 ||
        length != signature.size()) {
        throw std::runtime_error("cannot sign with the sandbox key");
    }
    return signature;
}

}  // namespace kelvarin::sandbox
