// Per-user data protection: bytes sealed so that only the same user can open them again.
//
// Sealing is libsodium's authenticated encryption (XSalsa20-Poly1305) under a random 32-byte key of the
// user. The key is kept by the desktop's Secret Service (through libsecret) when one answers; otherwise in
// a 0600 key file under the user's data folder ($XDG_DATA_HOME, else $HOME/.local/share), apart from the
// application-data folder that holds the sealed files. Sealed bytes begin with a byte that never occurs in
// UTF-8, so a plain text file is always told apart from a sealed one.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tw::platform {

inline constexpr char kSealedMarker = '\xFF';
inline constexpr std::size_t kProtectionKeyBytes = 32;
using ProtectionKey = std::array<unsigned char, kProtectionKeyBytes>;

// Seals plain under key: the marker, a fresh random nonce, then the ciphertext with its tag.
std::string seal_with_key(std::string_view plain, const ProtectionKey& key);

// The plain bytes, or nullopt when sealed is not sealed under key (another key, damaged, or not sealed).
std::optional<std::string> open_with_key(std::string_view sealed, const ProtectionKey& key);

struct Protected {
  std::optional<std::string> bytes;  // the sealed bytes, or nullopt on failure
  std::string error;                 // the system's error text when bytes is nullopt
};

// Seals plain for the current user under the key named by owner (the application identifier), creating
// the key on first use.
Protected protect_for_user(std::string_view owner, std::string_view plain);

// Opens bytes sealed for the current user by protect_for_user; nullopt when they cannot be opened.
// Creates no key.
std::optional<std::string> unprotect_for_user(std::string_view owner, std::string_view sealed);

}  // namespace tw::platform
