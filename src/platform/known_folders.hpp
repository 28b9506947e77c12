// The per-user folders the program keeps its files in. On Linux: the XDG documents folder and the XDG
// configuration folder. Every call reads the environment and the user-dirs file afresh.
#pragma once

#include <filesystem>
#include <optional>

namespace tw::platform {

// The user's home folder: $HOME, else the password database entry; nullopt when neither gives one.
std::optional<std::filesystem::path> home_dir();

// The user's Documents folder: XDG_DOCUMENTS_DIR from the user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs,
// else $HOME/.config/user-dirs.dirs), else $HOME/Documents; nullopt when no home folder is known.
std::optional<std::filesystem::path> documents_dir();

// The per-user roaming application-data folder: $XDG_CONFIG_HOME (when absolute), else $HOME/.config.
std::optional<std::filesystem::path> roaming_app_data_dir();

}  // namespace tw::platform
