// The project and file commands: save, load, delete, write, list, the workspace path, the last-project
// record and the image pick. Plain functions over JSON; the dispatcher hands them their arguments.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/main/answer.hpp"
#include "src/main/args.hpp"

namespace tw::app {

// The name with < > : " / \ | ? * removed; everything else kept as it is.
std::string sanitize_project_name(std::string_view name);

Answer save_project(const SaveProjectArgs& args);
Answer load_project(const std::string& file_path);
Answer delete_project(const std::string& file_path);
Answer write_file(const WriteFileArgs& args);
Answer get_workspace_path();

struct ProjectEntry {
  std::string name;
  std::string path;
  double modified = 0;  // milliseconds since 1970, with fraction
  std::optional<std::string> cloud_project_id;
  bool cloud_sync = true;
};

// Stable, newest first.
void sort_projects_by_modified(std::vector<ProjectEntry>& entries);
std::vector<ProjectEntry> list_project_entries();
nlohmann::ordered_json project_entry_record(const ProjectEntry& entry);
Answer list_projects();

// The last-project record in app_data (nullopt: the folder could not be resolved).
Answer save_last_project(const std::optional<std::filesystem::path>& app_data, const nlohmann::json& info);
Answer get_last_project(const std::optional<std::filesystem::path>& app_data);

// The media type for an image file's name, by its lower-cased extension ("image/png" by default).
std::string image_media_type(const std::filesystem::path& file);
// "data:{type};base64,{bytes}", or nullopt when the file cannot be read.
std::optional<std::string> image_data_url(const std::filesystem::path& file);

// A native open dialog for one file: the chosen path, or nullopt when cancelled.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};
using PickFile = std::function<std::optional<std::filesystem::path>(const std::string& title,
                                                                    const std::vector<FileFilter>& filters)>;
Answer select_image(const PickFile& pick);

}  // namespace tw::app
