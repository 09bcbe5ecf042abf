#pragma once

#include <string>
#include <string_view>

namespace kelvarin::sandbox {

// The sandbox's own update-signing key. Its private half is derived from a fixed text and is
// no secret at all: it only makes the demo package verifiable by a client that was told to
// trust this key (never the client's compiled-in key).
class PackageSigner {
public:
    PackageSigner();

    // 64-byte Ed25519 detached signature of message.
    std::string Sign(std::string_view message) const;
    // Base64 of the raw 32-byte public key, the form of the client's key setting.
    const std::string& publicKey() const { return publicKey_; }

private:
    std::string seed_;  // 32 bytes
    std::string publicKey_;
};

}  // namespace kelvarin::sandbox
