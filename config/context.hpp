// Everything the shell is given at start-up, built once by build_context and never changed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "config/access.hpp"
#include "config/app_config.hpp"
#include "config/assets.hpp"

namespace tw::config {

// 8-bit RGBA, rows top to bottom.
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
};

// The default window icon, 48 x 48.
WindowIcon default_window_icon();

struct Context {
  AppConfig config;
  PackageRecord package;
  WindowIcon default_window_icon;
  AssetTable assets;
  AccessTable access;
  std::vector<PluginManifest> manifests;
};

// Builds the configuration, the package record, the manifests and the access table, and attaches the
// asset table and the default window icon. Needs a large stack (run it on the 8 MiB configuration thread).
// Throws std::runtime_error only if a built-in text is malformed.
Context build_context(AssetTable assets);
// The same with the embedded assets.
Context build_context();

// Shorthands the shell uses per request.
AssetResponse serve_asset(const Context& context, std::string_view url);
AccessDecision check_access(const Context& context, std::string_view command, const CallSite& caller);

}  // namespace tw::config
