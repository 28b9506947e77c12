// The permission sets of the windows: which plug-in commands a page may call, from which window and
// origin, and the scope entries the plug-ins apply themselves. Built once at start-up, read-only after.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tw::config {

// Window labels of the two windows the grant names.
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kPresentationWindowLabel = "presentation";

// The shell's own command that fetches the data a channel delivers; it passes without the table.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__channel__|fetch";

// A window-label pattern: "*" matches any run of characters, "?" one character.
class LabelPattern {
 public:
  static std::optional<LabelPattern> compile(std::string_view pattern);
  bool matches(std::string_view label) const;
  const std::string& text() const { return pattern_; }

 private:
  explicit LabelPattern(std::string pattern) : pattern_(std::move(pattern)) {}
  std::string pattern_;
};

struct GrantOrigin {
  bool local = true;
  std::string remote_url_pattern;  // only when !local
};

struct CommandGrant {
  GrantOrigin origin;
  std::vector<LabelPattern> window_labels;
  std::vector<LabelPattern> webview_labels;
  std::optional<std::uint64_t> scope_ref;
};

struct PluginScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct AccessTable {
  std::map<std::string, std::vector<CommandGrant>> allowed_commands;  // 125 keys
  std::map<std::string, std::vector<CommandGrant>> denied_commands;   // empty
  std::map<std::uint64_t, PluginScope> command_scopes;                // empty
  std::map<std::string, PluginScope> global_scopes;                   // "fs", "opener"
  bool app_commands_checked = false;
};

// One permission of a plug-in part: the commands it allows or denies and its scope entries.
struct Permission {
  std::string identifier;
  std::vector<std::string> allow_commands;
  std::vector<std::string> deny_commands;
  PluginScope scope;
};

// A named set of permissions (members are identifiers of permissions or sets, possibly "part:id").
struct PermissionSet {
  std::string identifier;
  std::vector<std::string> permissions;
};

struct PluginManifest {
  std::string name;                        // "core", "core:app", ..., "updater"
  std::vector<Permission> permissions;     // in identifier order
  std::vector<PermissionSet> sets;         // in identifier order
  std::optional<PermissionSet> default_set;
};

// The sixteen manifests in name order.
std::vector<PluginManifest> build_plugin_manifests();
// The table of the grant of the two windows; throws std::runtime_error if a label pattern fails.
AccessTable build_access_table();
AccessTable build_access_table(const std::vector<PluginManifest>& manifests);

// Who is calling: the window's label, the web view's label and the URL of the calling page.
struct CallSite {
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view page_url;
};

struct AccessDecision {
  bool allowed = false;
  bool checked = false;               // false when the command passed without consulting the table
  std::vector<CommandGrant> grants;   // the matching grants, handed to the plug-in
  std::string error;                  // "Command {name} not allowed by ACL" when refused
};

// The access test made for every command a page sends, before anything is dispatched.
AccessDecision check_access(const AccessTable& table, std::string_view command, const CallSite& caller);

// The refusal text for a command.
std::string acl_refusal(std::string_view command);

// The opener's scope: whether open_url may open this URL (an allow entry matches, no deny entry does).
bool opener_url_allowed(const AccessTable& table, std::string_view url);

}  // namespace tw::config
