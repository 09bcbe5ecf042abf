#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvarin {

// The public half of the maker's update-signing key, Base64 of the raw 32-byte Ed25519 key
// (the form scripts/sign-update prints).
inline constexpr const char* kDefaultUpdatePublicKey =
    "YfRJpL2bOeulAWdj176PGk9tog8QugzuYn0rFaj6KSk=";

// The key setting in force: the KELVARIN_UPDATE_PUBLIC_KEY environment value when it is set
// and not empty, the compiled-in key otherwise.
std::string UpdatePublicKey();

// Strict Base64 (padding required, no line breaks); nothing for anything else.
std::optional<std::string> DecodeBase64(std::string_view text);

// True when signature (64 raw bytes) is an Ed25519 signature of exactly these package bytes
// by the holder of publicKeyBase64. Any malformed input is simply "does not verify".
bool VerifyPackageSignature(std::string_view package, std::string_view signature,
                            std::string_view publicKeyBase64);

}  // namespace kelvarin
