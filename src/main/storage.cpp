#include "src/main/storage.hpp"

#include <system_error>

#include "src/platform/known_folders.hpp"

namespace tw::app {

namespace fs = std::filesystem;

fs::path workspace_dir() {
  fs::path documents = platform::documents_dir().value_or(fs::path("."));
  return documents / kWorkspaceFolderName;
}

void ensure_workspace() {
  fs::path workspace = workspace_dir();
  std::error_code ec;
  // Any existing entry counts, even a dangling link or a plain file; the commands report their own errors.
  if (fs::exists(fs::symlink_status(workspace, ec))) return;
  fs::create_directories(workspace, ec);
}

std::optional<fs::path> app_data_dir_for(const std::optional<fs::path>& roaming, std::string_view identifier) {
  if (!roaming) return std::nullopt;
  return *roaming / identifier;
}

}  // namespace tw::app
