// The two folders the program keeps files in: the workspace (projects) and the application-data folder
// (small state files). Resolved afresh on every call, never cached.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tw::app {

inline constexpr std::string_view kWorkspaceFolderName = "Tarnwick MindMaps";

// Documents joined with "Tarnwick MindMaps"; "./Tarnwick MindMaps" when Documents cannot be resolved.
// Neither created nor checked.
std::filesystem::path workspace_dir();

// Creates the workspace folder with any missing parents unless something (a folder or a plain file)
// already stands at its path. Reports nothing.
void ensure_workspace();

// The roaming application-data folder joined with the application identifier; nullopt when the roaming
// folder cannot be resolved. Not created here.
std::optional<std::filesystem::path> app_data_dir_for(const std::optional<std::filesystem::path>& roaming,
                                                      std::string_view identifier);

}  // namespace tw::app
