// Whole-file reads and crash-safe whole-file writes for the commands.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw::app {

// Refused paths: a NUL would cut the path short at the system boundary.
inline constexpr std::string_view kNulInPath = "file name contained an unexpected NUL byte";
inline bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

struct FileBytes {
  bool ok = false;
  std::string bytes;
  int errnum = 0;  // when !ok
};

// Reads the whole file. With regular_only, anything but a regular file (a FIFO, a device, a folder) is
// refused without reading from it (errnum EISDIR for a folder, else EINVAL), so a reader can never block on it.
FileBytes read_whole_file(const std::filesystem::path& path, bool regular_only = false);

// Writes bytes to a temporary file beside the target, flushes it to disk and renames it over the target,
// so a failed write leaves any old file whole. A link is followed to the file it names; the target's
// permissions are kept when it exists. An existing target must be a regular file this process may write
// (else the system's refusal); when no temporary file may be made in its folder, it is rewritten in place
// and flushed. Creates no folder. Answers nullopt or the system's error text.
std::optional<std::string> write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

}  // namespace tw::app
