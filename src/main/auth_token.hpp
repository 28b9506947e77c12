// The three refresh-token commands: `.auth_token` in the application-data folder holds the token sealed
// for the current user (src/platform/data_protection.hpp), never in the clear. A plain file left by an
// earlier version is read once and rewritten sealed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/main/answer.hpp"

namespace tw::app {

inline constexpr std::string_view kAuthTokenFile = ".auth_token";

// true, or the system's error text. Creates the application-data folder when it is missing.
Answer store_refresh_token(const std::optional<std::filesystem::path>& app_data, const std::string& token);

// The token text, or null when there is none or it cannot be read; never an error.
Answer get_refresh_token(const std::optional<std::filesystem::path>& app_data);

// true, also when no token was stored; the system's error text when the file cannot be removed.
Answer delete_refresh_token(const std::optional<std::filesystem::path>& app_data);

}  // namespace tw::app
