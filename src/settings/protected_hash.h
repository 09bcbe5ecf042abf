#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvarin {

// The remembered password hash is kept in the account file only in protected form:
// AES-256-GCM under a random key that belongs to the user and lives in its own file (mode
// 0600) outside the settings folder, so a settings folder copied to another user or machine
// does not carry a usable hash. The stored text is Base64 of nonce, ciphertext and tag.
// Neither the hash nor the key is ever printed or logged.

// The key file: $KELVARIN_KEY_FILE if set, else $XDG_DATA_HOME/kelvarin/hash.key, else
// ~/.local/share/kelvarin/hash.key. Empty when none can be named.
std::filesystem::path HashKeyFile();

// The text to store for `hash`: empty for an empty hash, else the protected form. Creates
// the key file on first use. Empty optional when no key can be had; the caller must then
// not store the hash at all.
std::optional<std::string> ProtectHash(std::string_view hash);

// The hash from a stored text: the protected form made with this user's key, or a plain
// hash of exactly 32 hexadecimal digits taken as it is. Anything else gives empty text.
// Never creates a key file.
std::string UnprotectHash(std::string_view stored);

}  // namespace kelvarin
