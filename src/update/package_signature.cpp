/*
 * Decides whether a package was signed by the holder of a given Ed25519 key. The key arrives as
 * Base64 text, from the environment or compiled in, is decoded strictly to raw bytes and handed
 * with the signature to OpenSSL. Each malformed input or failed library call along the way gives
 * the same plain false as a signature that does not match.
 */
#include "update/package_signature.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

namespace kelvarin {

namespace {

constexpr size_t kPublicKeySize = 32;
constexpr size_t kSignatureSize = 64;

// With these deleters a unique_ptr releases the OpenSSL objects on every return path, the early
// ones included.
struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct MdContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// The result is a view into the caller's text and must not outlive it. Text made only of blanks
// comes back empty.
std::string_view TrimSpace(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::string UpdatePublicKey() {
    // A value of blanks alone still counts as set: it trims to empty text, which DecodeBase64
    // refuses, so no package verifies with it.
    if (const char* key = std::getenv("KELVARIN_UPDATE_PUBLIC_KEY"); key != nullptr && *key) {
        return std::string(TrimSpace(key));
    }
    return kDefaultUpdatePublicKey;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
    // The upper bound also keeps the size well within the int that EVP_DecodeBlock takes. A
    // 32-byte key needs 44 characters.
    if (text.empty() || text.size() % 4 != 0 || text.size() > 4096) {
        return std::nullopt;
    }
    // EVP_DecodeBlock accepts stray whitespace and ignores what follows padding; the key
    // setting is strict so that a typo cannot pass as some other key.
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool base64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            // Padding may stand only in the last two places, 42 and 43 of 44 characters. The
            // branch below refuses a letter after it, as in "ab=c".
            if (i + 2 < text.size()) {
                return std::nullopt;
            }
            ++padding;
        } else if (!base64 || padding > 0) {
            return std::nullopt;
        }
    }
    // Every four characters make three bytes, padding included: 44 characters give 33 bytes, and
    // the one "=" is taken off at the end to leave 32.
    std::string decoded(text.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0 || static_cast<size_t>(length) != decoded.size()) {
        return std::nullopt;
    }
    decoded.resize(decoded.size() - padding);
    return decoded;
}

bool VerifyPackageSignature(std::string_view package, std::string_view signature,
                            std::string_view publicKeyBase64) {
    if (signature.size() != kSignatureSize) {
        return false;
    }
    // Trimmed here as well, because a key passed in directly has not gone through UpdatePublicKey
    // and the decoder refuses blanks.
    const std::optional<std::string> rawKey = DecodeBase64(TrimSpace(publicKeyBase64));
    if (!rawKey || rawKey->size() != kPublicKeySize) {
        return false;
    }
    const std::unique_ptr<EVP_PKEY, PkeyDeleter> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(rawKey->data()),
        rawKey->size()));
    const std::unique_ptr<EVP_MD_CTX, MdContextDeleter> context(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing; naming one makes the
    // call fail.
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // Ed25519 is verified in one call over the whole package, not piece by piece. Only 1 means a
    // match; 0 and negative error values must both count as false.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(package.data()),
                            package.size()) == 1;
}

}  // namespace kelvarin
