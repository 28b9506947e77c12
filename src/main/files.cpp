#include "src/main/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

#include "src/platform/system_error.hpp"

namespace tw::app {
namespace {

namespace fs = std::filesystem;

// Closes a file descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports close's own failure (a delayed write error shows up here).
  int close_now() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::string random_suffix() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  for (int i = 0; i < 10; ++i) suffix += digits[generator() % 36];
  return suffix;
}

// Rewrites an existing file in place and flushes it: the fallback when no temporary file can be made beside
// it (a folder the user may not write in, holding a file they may).
std::optional<std::string> write_in_place(const fs::path& target, std::string_view bytes) {
  Fd fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (fd.get() < 0) return platform::system_error_text(errno);
  if (int err = write_all(fd.get(), bytes)) return platform::system_error_text(err);
  if (::fsync(fd.get()) != 0) return platform::system_error_text(errno);
  if (int err = fd.close_now()) return platform::system_error_text(err);
  return std::nullopt;
}

// Whether this process may write the existing file, by its effective ids, as opening it for writing would
// decide (a rename over it would not look at the file's own permissions). 0 or the refusal's errno. Asked
// without opening it, so watchers of the file see no write where none happens.
int may_write(const fs::path& target) {
  return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

}  // namespace

FileBytes read_whole_file(const fs::path& path, bool regular_only) {
  FileBytes result;
  int flags = O_RDONLY | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0);
  Fd fd(::open(path.c_str(), flags));
  if (fd.get() < 0) {
    result.errnum = errno;
    return result;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    result.errnum = errno;
    return result;
  }
  if (regular_only && !S_ISREG(info.st_mode)) {
    result.errnum = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return result;
  }
  if (S_ISREG(info.st_mode) && info.st_size > 0) result.bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.errnum = errno;
      return result;
    }
    if (n == 0) break;
    result.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  result.ok = true;
  return result;
}

std::optional<std::string> write_file_atomic(const fs::path& given, std::string_view bytes) {
  // Follow a link to the file it names, so the link stays a link.
  fs::path target = given;
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(given, ec))) {
    fs::path resolved = fs::weakly_canonical(given, ec);
    if (!ec) target = resolved;
  }

  if (target.empty()) return platform::system_error_text(ENOENT);
  struct stat existing {};
  bool exists = ::stat(target.c_str(), &existing) == 0;
  if ((exists && S_ISDIR(existing.st_mode)) || !target.has_filename()) return platform::system_error_text(EISDIR);
  // Like the readers, never open anything but a regular file: a FIFO would block the caller.
  if (exists && !S_ISREG(existing.st_mode)) return platform::system_error_text(EINVAL);
  if (exists) {
    if (int err = may_write(target)) return platform::system_error_text(err);
  }

  fs::path folder = target.parent_path();
  // A short name of its own, so a target whose name is near the length limit can still be written.
  std::string temp_name = ".tw-";
  temp_name += random_suffix();
  temp_name += ".tmp";
  fs::path temp = folder / temp_name;
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    int err = errno;
    if (exists && (err == EACCES || err == EPERM)) return write_in_place(target, bytes);
    return platform::system_error_text(err);
  }
  auto fail = [&](int err) {
    ::unlink(temp.c_str());
    return platform::system_error_text(err);
  };
  if (exists) ::fchmod(fd.get(), existing.st_mode & 07777);
  if (int err = write_all(fd.get(), bytes)) return fail(err);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (int err = fd.close_now()) return fail(err);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  // Make the rename itself durable; the new file is complete either way, so a failure here is not reported.
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return std::nullopt;
}

}  // namespace tw::app
