#include "src/main/auth_token.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "src/main/files.hpp"
#include "src/main/text.hpp"
#include "src/platform/data_protection.hpp"
#include "src/platform/system_error.hpp"

namespace tw::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoAppData = "the application-data folder could not be resolved";

// The key's owner: the application identifier, the last part of the application-data folder.
std::string owner_of(const fs::path& app_data) { return app_data.filename().string(); }

// Seals the token and writes it whole over `.auth_token`, readable by the user alone; nullopt or the error.
std::optional<std::string> write_sealed(const fs::path& app_data, std::string_view token) {
  platform::Protected sealed = platform::protect_for_user(owner_of(app_data), token);
  if (!sealed.bytes) return sealed.error;
  fs::path file = app_data / kAuthTokenFile;
  // The atomic write keeps the permissions of the file it replaces: make sure they are 0600 first.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  }
  return write_file_atomic(file, *sealed.bytes);
}

}  // namespace

Answer store_refresh_token(const std::optional<fs::path>& app_data, const std::string& token) {
  if (!app_data) return Answer::error(std::string(kNoAppData));
  std::error_code ignored;
  fs::create_directories(*app_data, ignored);
  if (std::optional<std::string> error = write_sealed(*app_data, token)) return Answer::error(*error);
  return Answer::value(true);
}

Answer get_refresh_token(const std::optional<fs::path>& app_data) {
  if (!app_data) return Answer::value(nullptr);
  FileBytes file = read_whole_file(*app_data / kAuthTokenFile, /*regular_only=*/true);
  if (!file.ok || file.bytes.empty()) return Answer::value(nullptr);
  if (file.bytes[0] == platform::kSealedMarker) {
    std::optional<std::string> plain = platform::unprotect_for_user(owner_of(*app_data), file.bytes);
    if (!plain || !is_valid_utf8(*plain)) return Answer::value(nullptr);
    return Answer::value(*plain);
  }
  if (!is_valid_utf8(file.bytes)) return Answer::value(nullptr);
  // A plain token of an earlier version: seal it in place (a failure leaves it for the next call).
  write_sealed(*app_data, file.bytes);
  return Answer::value(file.bytes);
}

Answer delete_refresh_token(const std::optional<fs::path>& app_data) {
  if (!app_data) return Answer::error(std::string(kNoAppData));
  fs::path file = *app_data / kAuthTokenFile;
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) return Answer::value(true);
  if (::unlink(file.c_str()) != 0) return Answer::error(platform::system_error_text(errno));
  return Answer::value(true);
}

}  // namespace tw::app
