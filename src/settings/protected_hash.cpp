/*
 * Encrypts a password hash for storage and recovers it again, with a key kept in a separate file.
 * Protecting loads the key, creating it if there is none, then encrypts and encodes as Base64;
 * unprotecting decodes, loads the key without creating one, and decrypts. The key lives in a
 * holder that wipes it on every way out. Failures come back as an empty optional, false or empty
 * text, not as exceptions of this code's own.
 */
#include "settings/protected_hash.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <vector>

#include "base/unicode.h"

namespace kelvarin {

namespace {

// These sizes fix the layout of the stored bytes, nonce then ciphertext then tag, and the exact
// length of the key file. Changing one makes existing key files or stored texts unreadable.
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// Ties a ciphertext to its use, so the key could protect something else later without
// the two being interchangeable.
constexpr std::string_view kAssociatedData = "kelvarin.hashs.v1";

using Key = std::array<unsigned char, kKeyBytes>;
using Bytes = std::vector<unsigned char>;

// Wipes the key from memory when it goes out of scope.
struct KeyHolder {
    Key key{};
    // Copying is deleted so that a key is not duplicated by accident; CreateKey copies the inner
    // array on purpose, into the caller's key.
    KeyHolder() = default;
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;
    ~KeyHolder() { OPENSSL_cleanse(key.data(), key.size()); }
};

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

const unsigned char* Data(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Accepts only a regular file of exactly the key's length. On failure the key may be partly
// filled, so callers must go by the result.
bool ReadKey(const std::filesystem::path& file, Key& key) {
    // O_NONBLOCK keeps the open from hanging on a named pipe without a writer; the fstat check
    // below then rejects the pipe.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              info.st_size == static_cast<off_t>(key.size());
    if (ok) {
        std::size_t filled = 0;
        // One read may return fewer bytes than asked for, so the loop goes on where the last one
        // stopped. A signal only causes a retry, while end of file (0) or another error ends it
        // with failure.
        while (ok && filled < key.size()) {
            const ssize_t got = ::read(fd, key.data() + filled, key.size() - filled);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            ok = got > 0;
            filled += ok ? static_cast<std::size_t>(got) : 0;
        }
    }
    ::close(fd);
    return ok;
}

// Creates the key file with a fresh key. The key is written in full under a temporary name
// and then linked into place, which fails when another thread or process got there first;
// everyone then uses the key that won.
bool CreateKey(const std::filesystem::path& file, Key& key) {
    std::error_code error;
    const std::filesystem::path folder = file.parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) {
            return false;
        }
        ::chmod(folder.c_str(), 0700);
    }
    // The temporary file must be in the key's own folder, because a hard link cannot cross file
    // systems. mkostemp replaces the X characters in place, hence the writable string.
    std::string pattern = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    KeyHolder fresh;
    // The mode is set before any key byte is written, and the data is synced before the link below
    // gives it its final name.
    bool ok = ::fchmod(fd, 0600) == 0 && RAND_bytes(fresh.key.data(), kKeyBytes) == 1 &&
              ::write(fd, fresh.key.data(), kKeyBytes) == static_cast<ssize_t>(kKeyBytes) &&
              ::fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even when an earlier
    // step failed.
    ok = ::close(fd) == 0 && ok;
    // link refuses an existing name, where rename would replace a key already in use. Removing the
    // temporary name afterwards leaves the linked file in place.
    const bool linked = ok && ::link(pattern.c_str(), file.c_str()) == 0;
    ::unlink(pattern.c_str());
    if (linked) {
        key = fresh.key;
        return true;
    }
    return ReadKey(file, key);
}

bool LoadKey(bool create, Key& key) {
    const std::filesystem::path file = HashKeyFile();
    if (file.empty()) {
        return false;
    }
    if (ReadKey(file, key)) {
        return true;
    }
    std::error_code error;
    // A new key is made only when the path is known to be free. A file that exists but cannot be
    // read as a key, say one of 31 bytes, makes the call fail and stays as it is, since hashes may
    // still depend on it.
    return create && !std::filesystem::exists(file, error) && !error && CreateKey(file, key);
}

std::string EncodeBase64(const Bytes& bytes) {
    // Every 3 bytes, rounded up, become 4 characters, and EVP_EncodeBlock adds a null byte that
    // the resize drops. A 32-digit hash seals to 12 + 32 + 16 = 60 bytes, so the buffer is 81 long
    // and the text 80.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

bool IsBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// Strict Base64: whole quads, padding only at the end. EVP_DecodeBlock alone would accept
// surrounding white space and count padding as data.
std::optional<Bytes> DecodeBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    // At most two characters count as padding; a third '=' is left for the loop below, which
    // rejects it.
    while (padding < 2 && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        if (!IsBase64Char(text[i])) {
            return std::nullopt;
        }
    }
    Bytes bytes(text.size() / 4 * 3);
    const int length = EVP_DecodeBlock(bytes.data(), Data(text), static_cast<int>(text.size()));
    if (length < 0 || static_cast<std::size_t>(length) != bytes.size()) {
        return std::nullopt;
    }
    // EVP_DecodeBlock returns 3 bytes per quad, padding included. "QQ==" decodes to 3 bytes and
    // the 2 padding ones are cut, leaving "A".
    bytes.resize(bytes.size() - padding);
    return bytes;
}

std::optional<Bytes> Encrypt(const Key& key, std::string_view plain) {
    Bytes out(kNonceBytes + plain.size() + kTagBytes);
    unsigned char* nonce = out.data();
    unsigned char* cipher = nonce + kNonceBytes;
    unsigned char* tag = cipher + plain.size();
    const CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    int final_length = 0;
    // A fresh random nonce for each call is essential, as GCM breaks down when a nonce repeats
    // under one key. It also makes the same hash give a different text each time. The update with
    // a null output feeds in the associated data, which must come before the plaintext, and the
    // tag exists only after the final step.
    if (!context || RAND_bytes(nonce, kNonceBytes) != 1 ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &length, Data(kAssociatedData),
                          static_cast<int>(kAssociatedData.size())) != 1 ||
        EVP_EncryptUpdate(context.get(), cipher, &length, Data(plain),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipher + length, &final_length) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                            tag) != 1) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> Decrypt(const Key& key, Bytes sealed) {
    // Fewer than 28 bytes cannot hold a nonce and a tag, and the subtraction below would wrap
    // around.
    if (sealed.size() < kNonceBytes + kTagBytes) {
        return std::nullopt;
    }
    const std::size_t cipher_size = sealed.size() - kNonceBytes - kTagBytes;
    unsigned char* nonce = sealed.data();
    unsigned char* cipher = nonce + kNonceBytes;
    unsigned char* tag = cipher + cipher_size;
    std::string plain(cipher_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    const CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    int final_length = 0;
    // The output is unverified until the final step has compared the tag, which must therefore be
    // set before it. A wrong key, changed bytes or other associated data fail there, and the text
    // decrypted so far is wiped.
    if (!context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        EVP_DecryptUpdate(context.get(), nullptr, &length, Data(kAssociatedData),
                          static_cast<int>(kAssociatedData.size())) != 1 ||
        EVP_DecryptUpdate(context.get(), out, &length, cipher, static_cast<int>(cipher_size)) !=
            1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                            tag) != 1 ||
        EVP_DecryptFinal_ex(context.get(), out + length, &final_length) != 1) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

bool IsPlainHash(std::string_view text) {
    if (text.size() != 32) {
        return false;
    }
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::filesystem::path HashKeyFile() {
    if (const char* file = std::getenv("KELVARIN_KEY_FILE"); file != nullptr && *file != '\0') {
        return file;
    }
    // A relative XDG_DATA_HOME is passed over, as the XDG specification asks, and HOME is tried
    // next.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
        return std::filesystem::path(data) / "kelvarin" / "hash.key";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "kelvarin" / "hash.key";
    }
    return {};
}

std::optional<std::string> ProtectHash(std::string_view hash) {
    if (hash.empty()) {
        return std::string();
    }
    KeyHolder holder;
    if (!LoadKey(/*create=*/true, holder.key)) {
        return std::nullopt;
    }
    const std::optional<Bytes> sealed = Encrypt(holder.key, hash);
    if (!sealed) {
        return std::nullopt;
    }
    return EncodeBase64(*sealed);
}

std::string UnprotectHash(std::string_view stored) {
    // A plain hash of 32 digits is valid Base64 too, but decodes to 24 bytes, which Decrypt
    // refuses as too short, so it reaches the plain check below. The two forms cannot be confused:
    // the shortest sealed text has 40 characters.
    if (std::optional<Bytes> sealed = DecodeBase64(stored)) {
        KeyHolder holder;
        if (LoadKey(/*create=*/false, holder.key)) {
            if (std::optional<std::string> plain = Decrypt(holder.key, std::move(*sealed))) {
                if (IsValidUtf8(*plain)) {
                    return std::move(*plain);
                }
                OPENSSL_cleanse(plain->data(), plain->size());
            }
        }
    }
    if (IsPlainHash(stored)) {
        return std::string(stored);
    }
    return {};
}

}  // namespace kelvarin
