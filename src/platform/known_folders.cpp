/*
 * Finds the user's home, documents and configuration folders from environment variables, the
 * password database and the user-dirs file. The home folder is the base: the documents lookup
 * needs it to expand entries and as its fallback, while the configuration lookup needs it only
 * without an absolute XDG_CONFIG_HOME. The user-dirs file is read line by line, and lines that do
 * not parse are skipped. No folder is created or checked for existence.
 */
#include "src/platform/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace tw::platform {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;  // relative values are ignored, as XDG says
  return fs::path(value);
}

// Drops trailing separators (but keeps "/" itself).
fs::path without_trailing_separator(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return fs::path(text);
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" or ="/abs/path": the user-dirs file's shell-quoted form.
std::optional<fs::path> parse_documents_line(const std::string& line, const fs::path& home) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos) return std::nullopt;
  static const std::string key = "XDG_DOCUMENTS_DIR";
  if (line.compare(i, key.size(), key) != 0) return std::nullopt;
  i = line.find_first_not_of(" \t", i + key.size());
  // Demanding "=" next rejects longer names that share the prefix, such as XDG_DOCUMENTS_DIR_OLD.
  if (i == std::string::npos || line[i] != '=') return std::nullopt;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line[i] != '"') return std::nullopt;
  ++i;

  std::string value;
  bool relative_to_home = false;
  // $HOME must end at a slash, the closing quote or the line's end. "$HOMEWORK/x" is therefore not
  // expanded, and the next branch refuses it because it does not start with a slash.
  if (line.compare(i, 5, "$HOME") == 0 && (i + 5 == line.size() || line[i + 5] == '/' || line[i + 5] == '"')) {
    relative_to_home = true;
    i += 5;
  } else if (i >= line.size() || line[i] != '/') {
    return std::nullopt;  // neither $HOME-relative nor absolute: not a valid entry
  }
  bool closed = false;
  for (; i < line.size(); ++i) {
    char c = line[i];
    // A backslash keeps the next character literally, so an escaped quote joins the value instead
    // of closing it.
    if (c == '\\' && i + 1 < line.size()) {
      value += line[++i];
    } else if (c == '"') {
      closed = true;
      break;
    } else {
      value += c;
    }
  }
  if (!closed) return std::nullopt;
  // The value still has its leading slash here: home /home/u and "$HOME/Docs/" give /home/u/Docs.
  if (relative_to_home) return without_trailing_separator(home.string() + value);
  return without_trailing_separator(value);
}

}  // namespace

std::optional<fs::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return fs::path(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it has no fixed limit, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 even when no entry exists, so found must be tested too.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<fs::path> documents_dir() {
  std::optional<fs::path> home = home_dir();
  if (!home) return std::nullopt;
  fs::path config = absolute_env("XDG_CONFIG_HOME").value_or(*home / ".config");
  std::ifstream file(config / "user-dirs.dirs");
  std::optional<fs::path> found;
  for (std::string line; std::getline(file, line);) {
    // A malformed later line does not undo an earlier good one. A missing file simply yields no
    // lines.
    if (auto dir = parse_documents_line(line, *home)) found = dir;  // the last entry wins, as in the shell
  }
  return found ? found : std::optional<fs::path>(*home / "Documents");
}

std::optional<fs::path> roaming_app_data_dir() {
  // Asked before the home folder, so this can succeed even when no home is known.
  if (auto config = absolute_env("XDG_CONFIG_HOME")) return without_trailing_separator(config->string());
  std::optional<fs::path> home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".config";
}

}  // namespace tw::platform
