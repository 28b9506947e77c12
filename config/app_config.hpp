// The application's built-in configuration: identity, the main window, the pages' security policy,
// the plug-in settings and the package record. Nothing here is read from a file at run time; the build
// settings (identifier, service endpoint, update key, sign-in identifiers) come from config/build-settings.json at build time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tw::config {

// Values of config/build-settings.json, fixed when the program is built.
std::string_view app_identifier();    // reverse-domain name, names the per-user data folder
std::string_view service_endpoint();  // https origin of the service, no trailing "/"
std::string_view update_pubkey();     // empty: no update package verifies
std::string_view google_client_id();     // the desktop Google sign-in's client identifier
std::string_view desktop_platform_id();  // sent as `platform` by the desktop client, page and host alike

// One window that the shell creates when its event loop is ready. Keys whose value is "absent" are
// std::nullopt; to_json() writes only keys that carry a value, in declaration order.
struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  std::string title_bar_style = "visible";
  std::string scroll_bar_style = "default";

  bool create = true;
  bool drag_drop_enabled = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;
  bool focusable = true;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool allow_link_preview = true;
  bool general_autofill_enabled = true;

  bool center = false;
  bool fullscreen = false;
  bool transparent = false;
  bool maximized = false;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  bool javascript_disabled = false;
  bool disable_input_accessory_view = false;

  nlohmann::ordered_json to_json() const;  // lowerCamelCase keys
};

struct DevServerUrl {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
  std::string path;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;      // exactly one: "main"
  std::string csp;                        // six directives joined by "; "
  DevServerUrl dev_url;                   // used only by development builds
  std::string frontend_dist;              // relative to the native sources
  std::vector<std::string> bundle_icons;  // "icons/icon-512.png", "icons/icon.ico"
  std::map<std::string, nlohmann::json> plugins;  // "deep-link", "updater"

  // The settings of one plug-in; an empty object for a plug-in without settings.
  nlohmann::json plugin_settings(const std::string& name) const;
};

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;
  std::string build;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Parses "MAJOR.MINOR.PATCH[-pre][+build]"; nullopt for malformed text.
std::optional<SemVer> parse_semver(std::string_view text);
// Orders by precedence (build metadata ignored): negative, zero or positive.
int compare_semver(const SemVer& a, const SemVer& b);

struct PackageRecord {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// The directives of config/content-security-policy.json, fixed when the program is built: each one its name
// followed by its sources, where "{service}" and "{service-socket}" stand for the service endpoint's origin
// and the same host with the socket scheme. The browser tests serve the page under the same policy.
const std::vector<std::vector<std::string_view>>& policy_directives();

// The content security policy text of the pages (the service endpoint's origin in connect-src).
std::string content_security_policy();

// Builds every configuration value; throws std::runtime_error if a built-in text is malformed.
AppConfig build_app_config();
PackageRecord build_package_record();

}  // namespace tw::config
