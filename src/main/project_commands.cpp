/*
 * Carries out the project, file and image commands on the local disk and turns each outcome into
 * an Answer. Project and last-project JSON is read in a fixed order, bytes first, then a UTF-8
 * check, then the parser, because the parser requires valid UTF-8. Writes go through
 * write_file_atomic. Nothing is kept in memory between calls, so saving and listing each ensure
 * the workspace folder before using it. Loading reports a failure as an error text, while listing
 * and the last-project lookup carry on with defaults or null.
 */
#include "src/main/project_commands.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "src/main/base64.hpp"
#include "src/main/files.hpp"
#include "src/main/storage.hpp"
#include "src/main/text.hpp"
#include "src/platform/system_error.hpp"

namespace tw::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::string_view kFileNotFound = "File not found";
constexpr std::string_view kAccessDenied = "Access denied";
constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";
constexpr std::string_view kProjectExtension = "twkm";
constexpr std::string_view kLastProjectFile = ".last_project";

// realpath(3), keeping errno for the caller's error text.
struct Canonical {
  // Empty exactly when resolving failed; errnum then holds the reason, and is 0 otherwise.
  std::optional<fs::path> path;
  int errnum = 0;
};

Canonical canonical_path(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it must be released with
  // free. It fails for a path that does not exist.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return {std::nullopt, errno};
  return {fs::path(resolved.get()), 0};
}

// Whether path lies in (or is) folder, comparing whole components.
bool is_within(const fs::path& path, const fs::path& folder) {
  // The folder contains the path when the comparison uses up all of the folder's components: /w/a
  // contains /w/a/x, but not /w/ab, where "a" and "ab" differ. Both paths must be canonical, since
  // ".." would be compared as an ordinary component.
  auto [folder_end, path_at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  (void)path_at;
  return folder_end == folder.end();
}

// Reads a file as one JSON value: the reading shared by loading and listing.
struct JsonFile {
  // A default-constructed value counts as a failed read; the listing relies on this for entries it
  // does not open.
  bool ok = false;
  json value;
  std::string error;
};

JsonFile read_json_file(const fs::path& path) {
  JsonFile result;
  FileBytes file = read_whole_file(path, /*regular_only=*/true);
  if (!file.ok) {
    result.error = platform::system_error_text(file.errnum);
    return result;
  }
  if (!is_valid_utf8(file.bytes)) {
    result.error = kInvalidUtf8;
    return result;
  }
  ParsedJson parsed = parse_json_text(file.bytes);
  if (!parsed.ok) {
    result.error = std::move(parsed.error);
    return result;
  }
  result.ok = true;
  result.value = std::move(parsed.value);
  return result;
}

// Lets unique_ptr close the directory stream on every way out of the listing; it is not called for
// a null stream.
struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

double milliseconds_since_epoch(const timespec& time) {
  // Times before the epoch are reported as 0. Otherwise the fraction is kept: 1 s and 500,000,000
  // ns give 1500.0.
  if (time.tv_sec < 0) return 0;
  return (static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1'000'000'000.0) * 1000.0;
}

}  // namespace

// Drops the listed characters without a substitute, so "a/b:c" becomes "abc". Without slashes the
// name stays a single component below the workspace. All of them are ASCII, so multi-byte UTF-8
// sequences pass through intact.
std::string sanitize_project_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (std::string_view("<>:\"/\\|?*").find(c) == std::string_view::npos) out += c;
  }
  return out;
}

Answer save_project(const SaveProjectArgs& args) {
  ensure_workspace();
  fs::path target;
  std::string answer_path;
  // An empty path counts as no path. A given path is answered exactly as received, while a derived
  // one is answered through path_text.
  if (args.file_path && !args.file_path->empty()) {
    answer_path = *args.file_path;
    target = *args.file_path;
  } else {
    std::string base = "Untitled";
    if (args.data.is_object()) {
      auto name = args.data.find("projectName");
      // A missing or non-string name leaves "Untitled", which gives Untitled.twkm in the
      // workspace.
      if (name != args.data.end() && name->is_string()) base = name->get<std::string>();
    }
    target = workspace_dir() / (sanitize_project_name(base) + "." + std::string(kProjectExtension));
    answer_path = path_text(target);
  }
  if (has_nul(target.native())) return Answer::error(std::string(kNulInPath));
  if (auto error = write_file_atomic(target, project_file_text(args.data))) return Answer::error(*error);
  return Answer::value(answer_path);
}

Answer load_project(const std::string& file_path) {
  // Every failure to resolve the path, a NUL in it included, is "File not found".
  if (has_nul(file_path)) return Answer::error(std::string(kFileNotFound));
  // The canonical path is both read and answered, so "path" names the resolved file even when the
  // caller passed a link or a relative path.
  Canonical canonical = canonical_path(file_path);
  if (!canonical.path) return Answer::error(std::string(kFileNotFound));
  JsonFile file = read_json_file(*canonical.path);
  if (!file.ok) return Answer::error(file.error);
  // {"data": the value (keys sorted), "path": the canonical path}, in this field order.
  return Answer::json_text("{\"data\":" + compact_text(file.value) +
                           ",\"path\":" + compact_text(json(path_text(*canonical.path))) + "}");
}

Answer delete_project(const std::string& file_path) {
  if (has_nul(file_path)) return Answer::error(std::string(kNulInPath));
  Canonical file = canonical_path(file_path);
  if (!file.path) return Answer::error(platform::system_error_text(file.errnum));
  // The workspace is resolved as well; a link in its own path would otherwise make its files
  // appear to lie outside it.
  Canonical workspace = canonical_path(workspace_dir().native());
  if (!workspace.path) return Answer::error(std::string(kAccessDenied));
  if (!is_within(*file.path, *workspace.path)) return Answer::error(std::string(kAccessDenied));

  // The canonical path is removed, never the path as given: a link inside the workspace cannot take a
  // file elsewhere with it. unlink() never removes a folder.
  struct stat info {};
  // A file missing from the start has already failed in canonical_path. ENOENT here or from unlink
  // means it vanished in between, which counts as deleted.
  if (::lstat(file.path->c_str(), &info) != 0 && errno == ENOENT) return Answer::value(true);
  if (::unlink(file.path->c_str()) != 0) {
    if (errno == ENOENT) return Answer::value(true);
    return Answer::error(platform::system_error_text(errno));
  }
  return Answer::value(true);
}

Answer write_file(const WriteFileArgs& args) {
  if (has_nul(args.file_path)) return Answer::error(std::string(kNulInPath));
  std::string decoded;
  // The view points either at the arguments or at decoded, so decoded is declared outside the
  // branch to outlive the write.
  std::string_view bytes = args.data;
  // With "base64" the data "aGk=" is written as the two bytes "hi"; with another encoding or none,
  // its four characters are written as they are.
  if (args.encoding && *args.encoding == "base64") {
    Base64Decoded result = base64_decode(args.data);
    if (!result.ok) return Answer::error(result.error);
    decoded = std::move(result.bytes);
    bytes = decoded;
  }
  if (auto error = write_file_atomic(args.file_path, bytes)) return Answer::error(*error);
  return Answer::value(true);
}

Answer get_workspace_path() { return Answer::value(path_text(workspace_dir())); }

void sort_projects_by_modified(std::vector<ProjectEntry>& entries) {
  // Newest first; the stable sort leaves entries with equal times in the order the folder gave
  // them.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ProjectEntry& a, const ProjectEntry& b) { return a.modified > b.modified; });
}

std::vector<ProjectEntry> list_project_entries() {
  ensure_workspace();
  std::vector<ProjectEntry> entries;
  fs::path workspace = workspace_dir();
  std::unique_ptr<DIR, CloseDir> folder(::opendir(workspace.c_str()));
  if (!folder) return entries;

  while (dirent* entry = ::readdir(folder.get())) {
    std::string_view file_name = entry->d_name;
    if (file_name == "." || file_name == "..") continue;
    // The last dot decides: "a.b.twkm" is listed as "a.b". The extension comparison is
    // case-sensitive, so "a.TWKM" is skipped.
    std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) continue;  // no extension (".twkm" has none either)
    if (file_name.substr(dot + 1) != kProjectExtension) continue;

    // The entry's own times, as the listing reports them: a link is not followed here.
    struct stat info {};
    // An entry can disappear after readdir returned it; it is then left out and the listing
    // continues.
    if (::fstatat(::dirfd(folder.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;

    fs::path entry_path = workspace / file_name;
    ProjectEntry project;
    project.name = lossy_utf8(file_name.substr(0, dot));
    project.path = path_text(entry_path);
    project.modified = milliseconds_since_epoch(info.st_mtim);
    // Only regular files (a link followed) are opened: a FIFO or device is listed like a folder, unread.
    struct stat kind {};
    bool regular = ::fstatat(::dirfd(folder.get()), entry->d_name, &kind, 0) == 0 && S_ISREG(kind.st_mode);
    // A file that is unreadable or not valid JSON is still listed with its name, path and time;
    // only the cloud fields keep their defaults.
    JsonFile file = regular ? read_json_file(entry_path) : JsonFile{};
    if (file.ok && file.value.is_object()) {
      auto id = file.value.find("cloudProjectId");
      if (id != file.value.end() && id->is_string()) project.cloud_project_id = id->get<std::string>();
      auto sync = file.value.find("cloudSync");
      if (sync != file.value.end() && sync->is_boolean()) project.cloud_sync = sync->get<bool>();
    }
    entries.push_back(std::move(project));
  }
  if (entries.size() >= 2) sort_projects_by_modified(entries);
  return entries;
}

ordered_json project_entry_record(const ProjectEntry& entry) {
  ordered_json record = ordered_json::object();
  record["name"] = entry.name;
  record["path"] = entry.path;
  record["modified"] = entry.modified;
  // A missing identifier is written as null, so the record has the same fields for every project.
  record["cloudProjectId"] = entry.cloud_project_id ? ordered_json(*entry.cloud_project_id) : ordered_json();
  record["cloudSync"] = entry.cloud_sync;
  return record;
}

Answer list_projects() {
  ordered_json list = ordered_json::array();
  for (const ProjectEntry& entry : list_project_entries()) list.push_back(project_entry_record(entry));
  return Answer::record(list);
}

Answer save_last_project(const std::optional<fs::path>& app_data, const json& info) {
  if (!app_data) return Answer::error("the application-data folder could not be resolved");
  std::error_code ignored;
  // The error can be ignored because a folder that is still missing makes the write below fail,
  // and that error is reported.
  fs::create_directories(*app_data, ignored);
  if (auto error = write_file_atomic(*app_data / kLastProjectFile, compact_text(info))) return Answer::error(*error);
  return Answer::value(true);
}

Answer get_last_project(const std::optional<fs::path>& app_data) {
  if (!app_data) return Answer::value(nullptr);
  FileBytes file = read_whole_file(*app_data / kLastProjectFile, /*regular_only=*/true);
  // Unlike load_project, a missing, unreadable or malformed file is no error here: the caller gets
  // null, as if nothing had been saved.
  if (!file.ok || !is_valid_utf8(file.bytes)) return Answer::value(nullptr);
  ParsedJson parsed = parse_json_text(file.bytes);
  if (!parsed.ok) return Answer::value(nullptr);
  return Answer::value(parsed.value);
}

// Judges by the name alone, not by the content: "photo.JPG" gives "jpg" and so image/jpeg. Unknown
// or absent extensions count as PNG.
std::string image_media_type(const fs::path& file) {
  std::string extension = file.extension().string();
  if (extension.empty() || !is_valid_utf8(extension)) return "image/png";
  extension.erase(0, 1);  // the dot
  // Lowers ASCII letters only, independent of the locale.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "gif") return "image/gif";
  if (extension == "svg") return "image/svg+xml";
  if (extension == "bmp") return "image/bmp";
  if (extension == "webp") return "image/webp";
  return "image/png";
}

std::optional<std::string> image_data_url(const fs::path& file) {
  FileBytes bytes = read_whole_file(file, /*regular_only=*/true);
  if (!bytes.ok) return std::nullopt;
  return "data:" + image_media_type(file) + ";base64," + base64_encode(bytes.bytes);
}

Answer select_image(const PickFile& pick) {
  static const std::vector<FileFilter> filters = {
      {"Images", {"png", "jpg", "jpeg", "gif", "svg", "webp", "bmp"}}};
  // An unset pick function acts like a cancelled dialog. Both answer null, as does a chosen file
  // that cannot be read.
  std::optional<fs::path> chosen = pick ? pick("Select Image", filters) : std::nullopt;
  if (!chosen) return Answer::value(nullptr);
  std::optional<std::string> url = image_data_url(*chosen);
  return url ? Answer::value(*url) : Answer::value(nullptr);
}

}  // namespace tw::app
