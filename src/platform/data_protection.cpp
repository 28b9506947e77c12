/*
 * Seals and opens byte strings under a per-user key, and finds, creates and stores that key.
 * Sealing asks the Secret Service first, stores a new random key there if it has none, and turns
 * to the key file when the service fails or refuses. Opening tries the same two places in the same
 * order but writes nothing. Both paths end in the pair of functions that take an explicit key,
 * which share one layout: marker, nonce, then tag and ciphertext. Nothing is cached, so each call
 * looks the key up again.
 */
#include "src/platform/data_protection.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include <libsecret/secret.h>
#include <sodium.h>

#include "src/platform/known_folders.hpp"
#include "src/platform/system_error.hpp"

namespace tw::platform {

namespace fs = std::filesystem;

namespace {

// The marker plus a 24-byte nonce gives 25. With the 16-byte tag, an empty text seals to 41 bytes.
constexpr std::size_t kHeaderBytes = 1 + crypto_secretbox_NONCEBYTES;

void init_sodium() {
  static std::once_flag once;
  // Runs the setup once even when several threads arrive together, so each entry point can call
  // this freely.
  std::call_once(once, [] {
    if (sodium_init() < 0) std::abort();  // no usable random source: nothing can be sealed safely
  });
}

// ---- the Secret Service

const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "com.tarnwick.mindmap.TokenKey",
      SECRET_SCHEMA_NONE,
      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// The difference steers sealing_key: absent means the service answered without a usable key, so
// one is created there; unavailable goes straight to the key file.
enum class Lookup { found, absent, unavailable };

std::optional<ProtectionKey> decode_key(const char* text) {
  ProtectionKey key{};
  std::size_t length = 0;
  if (sodium_base642bin(key.data(), key.size(), text, std::strlen(text), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length != key.size()) {
    return std::nullopt;
  }
  return key;
}

Lookup service_lookup(std::string_view owner, ProtectionKey& key) {
  std::string app(owner);
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(key_schema(), nullptr, &error, "application", app.c_str(), nullptr);
  // Checked before the null test, because a null secret comes back both on failure and when
  // nothing matches.
  if (error) {
    g_error_free(error);
    return Lookup::unavailable;
  }
  if (!secret) return Lookup::absent;
  std::optional<ProtectionKey> decoded = decode_key(secret);
  secret_password_free(secret);
  // An item that does not decode counts as absent, so the next sealing stores a new key.
  if (!decoded) return Lookup::absent;
  key = *decoded;
  return Lookup::found;
}

bool service_store(std::string_view owner, const ProtectionKey& key) {
  std::string app(owner);
  // The length includes the terminating zero (32 bytes make 44 characters, so 45), which lets the
  // buffer be passed as a C string.
  std::vector<char> text(sodium_base64_ENCODED_LEN(key.size(), sodium_base64_VARIANT_ORIGINAL));
  sodium_bin2base64(text.data(), text.size(), key.data(), key.size(), sodium_base64_VARIANT_ORIGINAL);
  GError* error = nullptr;
  std::string label = app + " sign-in key";
  gboolean stored = secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.data(),
                                               nullptr, &error, "application", app.c_str(), nullptr);
  // The base64 text is the key in another form, so it is wiped as soon as the service has been
  // given it.
  sodium_memzero(text.data(), text.size());
  if (error) g_error_free(error);
  return stored && !error;
}

// ---- the key file

std::optional<fs::path> key_file(std::string_view owner) {
  fs::path data;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative value is passed over; it would make the key's location depend on the working
  // directory.
  if (xdg && fs::path(xdg).is_absolute()) {
    data = xdg;
  } else if (std::optional<fs::path> home = home_dir()) {
    data = *home / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return data / owner / "token.key";
}

std::optional<ProtectionKey> read_key_file(const fs::path& path) {
  // O_NOFOLLOW makes a symbolic link at this name fail to open, which counts as having no key
  // file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  ProtectionKey key{};
  unsigned char extra = 0;
  ssize_t n = ::read(fd, key.data(), key.size());
  // The second read must hit the end of the file, so a longer file is refused just like a short
  // one.
  bool exact = n == static_cast<ssize_t>(key.size()) && ::read(fd, &extra, 1) == 0;
  ::close(fd);
  if (!exact) return std::nullopt;
  return key;
}

// Writes a new key file readable by the user alone; answers 0 or the error number.
int write_key_file(const fs::path& path, const ProtectionKey& key) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  ::chmod(path.parent_path().c_str(), 0700);
  // The key is written beside its final name and renamed into place, so a reader finds the old
  // file or the complete new one, not a partial key.
  fs::path temp = path;
  temp += ".new";
  ::unlink(temp.c_str());
  // O_EXCL insists on a new file, so a leftover from an interrupted run has to be unlinked first.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  // Flushed before the rename, so that the final name does not come to stand for data that never
  // reached the disk.
  bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  int err = written ? 0 : (errno ? errno : EIO);
  if (::close(fd) != 0 && !err) err = errno;
  // Runs only if every earlier step succeeded; otherwise the first error is kept and the temporary
  // file removed.
  if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err) ::unlink(temp.c_str());
  return err;
}

// The user's key for sealing: the Secret Service's when one answers (created there on first use), else the
// key file's (created on first use). Answers the key or the error text.
std::optional<ProtectionKey> sealing_key(std::string_view owner, std::string& error) {
  ProtectionKey key{};
  Lookup found = service_lookup(owner, key);
  if (found == Lookup::found) return key;
  if (found == Lookup::absent) {
    randombytes_buf(key.data(), key.size());
    // If the service will not store the key, it is dropped and the key file takes over.
    if (service_store(owner, key)) return key;
  }
  std::optional<fs::path> path = key_file(owner);
  if (!path) {
    error = system_error_text(ENOENT);
    return std::nullopt;
  }
  // An existing key must be reused: replacing it would leave everything sealed under it
  // unreadable.
  if (std::optional<ProtectionKey> existing = read_key_file(*path)) return existing;
  randombytes_buf(key.data(), key.size());
  if (int err = write_key_file(*path, key)) {
    error = system_error_text(err);
    return std::nullopt;
  }
  return key;
}

}  // namespace

std::string seal_with_key(std::string_view plain, const ProtectionKey& key) {
  init_sodium();
  std::string out(kHeaderBytes + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  bytes[0] = static_cast<unsigned char>(kSealedMarker);
  // A nonce must not repeat under one key, so each call draws a new one. It is not secret and
  // travels in front of the ciphertext.
  randombytes_buf(bytes + 1, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(bytes + kHeaderBytes, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                        bytes + 1, key.data());
  return out;
}

std::optional<std::string> open_with_key(std::string_view sealed, const ProtectionKey& key) {
  init_sodium();
  // The size test comes first: it guards the read of the first byte and keeps the subtraction
  // below from wrapping on inputs under 41 bytes.
  if (sealed.size() < kHeaderBytes + crypto_secretbox_MACBYTES || sealed[0] != kSealedMarker) return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
  std::string plain(sealed.size() - kHeaderBytes - crypto_secretbox_MACBYTES, '\0');
  // The tag is verified here, so a wrong key or a single changed byte gives nullopt instead of
  // garbled text.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), bytes + kHeaderBytes,
                                 sealed.size() - kHeaderBytes, bytes + 1, key.data()) != 0) {
    return std::nullopt;
  }
  return plain;
}

Protected protect_for_user(std::string_view owner, std::string_view plain) {
  std::string error;
  std::optional<ProtectionKey> key = sealing_key(owner, error);
  if (!key) return {std::nullopt, error};
  Protected result{seal_with_key(plain, *key), {}};
  sodium_memzero(key->data(), key->size());
  return result;
}

std::optional<std::string> unprotect_for_user(std::string_view owner, std::string_view sealed) {
  // Plain text leaves here without a request to the Secret Service.
  if (sealed.empty() || sealed[0] != kSealedMarker) return std::nullopt;
  // A key may sit in either place (the Secret Service may not have answered when the bytes were sealed).
  ProtectionKey key{};
  std::optional<std::string> plain;
  if (service_lookup(owner, key) == Lookup::found) plain = open_with_key(sealed, key);
  // Also reached when the service has a key that does not fit, as when the bytes were sealed under
  // the file key and the service gained its own later.
  if (!plain) {
    if (std::optional<fs::path> path = key_file(owner)) {
      if (std::optional<ProtectionKey> file_key = read_key_file(*path)) {
        plain = open_with_key(sealed, *file_key);
        sodium_memzero(file_key->data(), file_key->size());
      }
    }
  }
  sodium_memzero(key.data(), key.size());
  return plain;
}

}  // namespace tw::platform
