/*
 * Decides whether a page may call a command, by turning named permissions into a lookup table and
 * testing each call against it. The command lists become one manifest per plug-in part, and the
 * expander follows the granted names through sets down to single permissions, which it writes into
 * the table under keys such as "plugin:window|title". check_access then looks a command up by that
 * key and compares the caller's origin and labels with the grants found there. Building comes
 * first and throws on a name it cannot resolve; the checks afterwards read the table without
 * changing it.
 */
#include "config/access.hpp"

#include <algorithm>
#include <stdexcept>

#include "config/assets.hpp"

namespace tw::config {

namespace {

// Glob match with "*" (any run) and "?" (one character).
bool glob_match(std::string_view pattern, std::string_view text) {
  // p and t walk the pattern and the text; star is the last "*" passed and mark the place in the
  // text where its run ends for now. On a mismatch the run grows by one character and matching
  // resumes after the star. With "a*c" against "abcbc", the first "c" matches too early, so the
  // run grows from "b" to "bcb" and the last "c" completes the match.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star starts with an empty run: p moves past it while t stays.
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up and trailing stars are skipped, so any pattern left over means no match.
  // An empty pattern therefore matches just the empty text.
  return p == pattern.size();
}

// The command names of one plug-in part: those its default set admits, then those it leaves out.
struct PartCommands {
  std::string_view part;
  // Feeds the default set of a part that has no special case in build_plugin_manifests. The
  // default sets of "fs", "opener" and "dialog" are written out there, so a name added here for
  // one of those three gets its permissions but is not granted by default.
  std::vector<std::string_view> admitted;
  // Being listed here does not put a command among the denied ones. It still gets an allow and a
  // deny permission, and is refused because no granted set names its allow permission.
  std::vector<std::string_view> refused;
};

const std::vector<PartCommands>& part_commands() {
  // Built on the first call and kept for the life of the program. The views point at string
  // literals, so they stay valid; a view of a temporary string would not.
  static const std::vector<PartCommands> parts = {
      {"core:app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
        "supports_multiple_windows", "version"},
       {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers", "remove_data_store",
        "set_app_theme", "set_dock_visibility"}},
      {"core:event", {"emit", "emit_to", "listen", "unlisten"}, {}},
      {"core:image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
      {"core:menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
        "text"},
       {}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
       {}},
      {"core:resources", {"close"}, {}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
       {}},
      {"core:webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
        "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_show"}},
      {"core:window",
       {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
        "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
        "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
        "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
        "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"},
       {"center",
        "close",
        "create",
        "destroy",
        "hide",
        "maximize",
        "minimize",
        "request_user_attention",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "toggle_maximize",
        "unmaximize",
        "unminimize"}},
      {"deep-link", {"get_current"}, {"is_registered", "register", "unregister"}},
      {"dialog", {"message", "open", "save"}, {}},
      {"fs",
       {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
        "read_text_file_lines_next"},
       {"copy_file", "create", "fstat", "ftruncate", "lstat", "open", "read", "remove", "rename", "seek", "size",
        "start_accessing_security_scoped_resource", "stat", "stop_accessing_security_scoped_resource", "truncate",
        "unwatch", "watch", "write", "write_file", "write_text_file"}},
      {"opener", {"open_url", "reveal_item_in_dir"}, {"open_path"}},
      {"store",
       {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset", "save",
        "set", "values"},
       {}},
      {"updater", {"check", "download", "download_and_install", "install"}, {}},
  };
  return parts;
}

// Permission identifiers are written with dashes while command names keep their underscores:
// "get_by_id" becomes "get-by-id".
std::string dashed(std::string_view command) {
  std::string s(command);
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

// The identifier is dashed but the command inside stays as the page sends it: "open_url" gives
// "allow-open-url" holding "open_url".
Permission allow_permission(std::string_view command) {
  return Permission{"allow-" + dashed(command), {std::string(command)}, {}, {}};
}

// The counterpart of allow_permission, with the command in the deny list. It has an effect once a
// granted set or permission name leads to it.
Permission deny_permission(std::string_view command) {
  return Permission{"deny-" + dashed(command), {}, {std::string(command)}, {}};
}

// Establishes the identifier order that the header promises, so it has to run after the last
// permission and set were added.
void sort_manifest(PluginManifest& m) {
  std::sort(m.permissions.begin(), m.permissions.end(),
            [](const Permission& a, const Permission& b) { return a.identifier < b.identifier; });
  std::sort(m.sets.begin(), m.sets.end(),
            [](const PermissionSet& a, const PermissionSet& b) { return a.identifier < b.identifier; });
}

// The plug-in name of a part, as it appears in command keys ("core:window" → "window").
std::string_view plugin_name(std::string_view part) {
  // A part without the prefix, such as "fs", is its own plug-in name. Command keys and scope keys
  // both use this shortened form, while manifests are looked up by the full part name.
  constexpr std::string_view core = "core:";
  return part.starts_with(core) ? part.substr(core.size()) : part;
}

// The permissions granted to the two windows.
const std::vector<std::string_view> kGrantedPermissions = {
    "core:default",     "deep-link:default", "dialog:default",    "fs:default",       "opener:default",
    "store:default",    "updater:default",   "dialog:allow-open", "dialog:allow-save",
};

// Resolves permission names recursively and records the result in the caller's table. It holds
// references, so the manifests, the table and the grant must outlive it; the grant is copied into
// each entry it writes.
class Expander {
 public:
  Expander(const std::vector<PluginManifest>& manifests, AccessTable& table, const CommandGrant& grant)
      : manifests_(manifests), table_(table), grant_(grant) {}

  // Expands "part:identifier" (the part is everything before the last ':').
  void expand(std::string_view qualified, int depth = 0) {
    // Depth grows by one with each set entered. A qualified name at depth 16 still passes and one
    // at 17 throws, which ends a cycle of sets that name each other by part.
    if (depth > 16) throw std::runtime_error("permission sets nest too deeply: " + std::string(qualified));
    // The last colon is the one that counts, since part names may contain one:
    // "core:window:default" splits into "core:window" and "default".
    auto colon = qualified.rfind(':');
    if (colon == std::string_view::npos) throw std::runtime_error("unqualified permission: " + std::string(qualified));
    expand_in(qualified.substr(0, colon), qualified.substr(colon + 1), depth);
  }

 private:
  // Returns a reference into the caller's vector, and throws on an unknown part so that a misspelt
  // grant stops the build of the table.
  const PluginManifest& manifest(std::string_view part) const {
    for (const auto& m : manifests_)
      if (m.name == part) return m;
    throw std::runtime_error("unknown plug-in part: " + std::string(part));
  }

  // Sets are tried before permissions, and a set expands member by member until single permissions
  // remain. "core:default" leads to "core:path:default" and its eight siblings, each of which
  // leads to allow permissions of its own part.
  void expand_in(std::string_view part, std::string_view id, int depth) {
    const PluginManifest& m = manifest(part);
    const PermissionSet* set = nullptr;
    if (id == "default" && m.default_set) set = &*m.default_set;
    // This loop runs after the default was picked, so a listed set that is also called "default"
    // would take its place.
    for (const auto& s : m.sets)
      if (s.identifier == id) set = &s;
    if (set) {
      for (const auto& member : set->permissions) {
        // A member naming another part is qualified; a bare identifier belongs to this part.
        if (member.find(':') != std::string::npos) expand(member, depth + 1);
        else expand_in(part, member, depth + 1);
      }
      return;
    }
    for (const auto& p : m.permissions) {
      if (p.identifier != id) continue;
      add(plugin_name(part), p);
      return;
    }
    // Neither a set nor a permission has this name. Throwing keeps a wrong name from turning into
    // a grant that is silently absent.
    throw std::runtime_error("unknown permission: " + std::string(part) + ":" + std::string(id));
  }

  // Writes one permission into the table. Nothing is merged: "dialog:default" and
  // "dialog:allow-open" both lead to the open command, so "plugin:dialog|open" holds the same
  // grant twice.
  void add(std::string_view plugin, const Permission& p) {
    const std::string prefix = "plugin:" + std::string(plugin) + "|";
    for (const auto& c : p.allow_commands) table_.allowed_commands[prefix + c].push_back(grant_);
    for (const auto& c : p.deny_commands) table_.denied_commands[prefix + c].push_back(grant_);
    // A permission that names no command applies to the plug-in as a whole, so its entries go to
    // the global scope. Indexing creates the key even when both lists are empty, which is how "fs"
    // gets its entry.
    if (p.allow_commands.empty() && p.deny_commands.empty()) {
      auto& scope = table_.global_scopes[std::string(plugin)];
      scope.allow.insert(scope.allow.end(), p.scope.allow.begin(), p.scope.allow.end());
      scope.deny.insert(scope.deny.end(), p.scope.deny.begin(), p.scope.deny.end());
    }
  }

  const std::vector<PluginManifest>& manifests_;
  AccessTable& table_;
  const CommandGrant& grant_;
};

// The origin must fit first; after that one matching label, of the window or of the web view, is
// enough. A grant with both label lists empty matches no caller.
bool grant_matches(const CommandGrant& g, const CallSite& caller) {
  const bool origin_ok = g.origin.local ? is_app_origin(caller.page_url)
                                        : glob_match(g.origin.remote_url_pattern, caller.page_url);
  if (!origin_ok) return false;
  for (const auto& w : g.window_labels)
    if (w.matches(caller.window_label)) return true;
  for (const auto& w : g.webview_labels)
    if (w.matches(caller.webview_label)) return true;
  return false;
}

}  // namespace

// An empty pattern is the one text turned down; every other text compiles as it stands.
std::optional<LabelPattern> LabelPattern::compile(std::string_view pattern) {
  if (pattern.empty()) return std::nullopt;
  return LabelPattern(std::string(pattern));
}

// The pattern has to cover the whole label: "main" does not match "main2".
bool LabelPattern::matches(std::string_view label) const { return glob_match(pattern_, label); }

std::vector<PluginManifest> build_plugin_manifests() {
  std::vector<PluginManifest> manifests;

  PluginManifest core;
  core.name = "core";
  // This manifest has no permissions of its own. Its members are qualified names, so expanding
  // them moves on to the manifests of the other core parts.
  core.default_set = PermissionSet{
      "default",
      {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
       "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}};
  manifests.push_back(std::move(core));

  for (const auto& pc : part_commands()) {
    PluginManifest m;
    m.name = std::string(pc.part);
    for (auto c : pc.admitted) {
      m.permissions.push_back(allow_permission(c));
      m.permissions.push_back(deny_permission(c));
    }
    // Left-out commands get their permissions too, so that a grant can name one directly, as in
    // "core:window:allow-close".
    for (auto c : pc.refused) {
      m.permissions.push_back(allow_permission(c));
      m.permissions.push_back(deny_permission(c));
    }
    if (pc.part == "fs") {
      // Scope permissions of the file plug-in: their names enter the table as command names.
      m.permissions.push_back(Permission{"create-app-specific-dirs", {"mkdir", "scope-app-index"}, {}, {}});
      m.permissions.push_back(Permission{"read-app-specific-dirs-recursive",
                                         {"read_dir", "read_file", "read_text_file", "read_text_file_lines",
                                          "read_text_file_lines_next", "exists", "scope-app-recursive"},
                                         {},
                                         {}});
      // The web view's own data folders; no scope entries on this platform.
      m.permissions.push_back(Permission{"deny-webview-data-linux", {}, {}, {}});
      m.permissions.push_back(Permission{"deny-webview-data-windows", {}, {}, {}});
      // Both members are empty permissions, so expanding this set adds no commands; it leaves an
      // empty "fs" scope in the table.
      m.sets.push_back(PermissionSet{"deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"}});
      m.default_set =
          PermissionSet{"default", {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}};
    } else if (pc.part == "opener") {
      // The URL patterns sit in a permission without commands, because the expander copies scope
      // entries to the global table just for those. Put beside a command, they would not reach
      // opener_url_allowed.
      PluginScope urls;
      for (auto u : {"mailto:*", "tel:*", "http://*", "https://*"}) urls.allow.push_back({{"url", u}});
      m.permissions.push_back(Permission{"allow-default-urls", {}, {}, urls});
      m.default_set = PermissionSet{"default", {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}};
    } else if (pc.part == "dialog") {
      m.default_set = PermissionSet{"default", {"allow-message", "allow-save", "allow-open"}};
    } else {
      // The general case: the default set allows exactly the admitted commands, so
      // "core:resources" gets a set with the single member "allow-close".
      PermissionSet d{"default", {}};
      for (auto c : pc.admitted) d.permissions.push_back("allow-" + dashed(c));
      m.default_set = std::move(d);
    }
    sort_manifest(m);
    manifests.push_back(std::move(m));
  }

  std::sort(manifests.begin(), manifests.end(),
            [](const PluginManifest& a, const PluginManifest& b) { return a.name < b.name; });
  return manifests;
}

// Every granted permission shares this one grant: pages of the app's own origin, in the main or
// the presentation window. No web view labels are set, so the window label alone decides.
AccessTable build_access_table(const std::vector<PluginManifest>& manifests) {
  CommandGrant grant;
  grant.origin.local = true;
  for (auto label : {kMainWindowLabel, kPresentationWindowLabel}) {
    auto pattern = LabelPattern::compile(label);
    if (!pattern) throw std::runtime_error("invalid window label pattern: " + std::string(label));
    grant.window_labels.push_back(std::move(*pattern));
  }

  // The expander fills this table through a reference, so the table is declared first and returned
  // once all names are expanded.
  AccessTable table;
  Expander expander(manifests, table, grant);
  for (auto id : kGrantedPermissions) expander.expand(id);
  return table;
}

AccessTable build_access_table() { return build_access_table(build_plugin_manifests()); }

std::string acl_refusal(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

// Tests run from the exceptions to the table: the channel fetch, the app's own commands, denials,
// then grants. From the main window on an app page, "plugin:window|title" finds its grant and
// passes, while "plugin:window|close" has no key and is refused.
AccessDecision check_access(const AccessTable& table, std::string_view command, const CallSite& caller) {
  AccessDecision d;
  if (command == kChannelFetchCommand) {
    d.allowed = true;
    return d;
  }
  const bool app_command = !command.starts_with("plugin:");
  // An app command from a foreign page does not return here but falls through to the table. The
  // expander writes keys that start with "plugin:", so such a call finds nothing and is refused.
  if (app_command && !table.app_commands_checked && is_app_origin(caller.page_url)) {
    d.allowed = true;
    return d;
  }
  d.checked = true;
  const std::string key(command);
  // Denials come first, so a single matching one settles the call however many grants allow it. A
  // denial for another window or origin is passed over.
  if (auto denied = table.denied_commands.find(key); denied != table.denied_commands.end()) {
    for (const auto& g : denied->second)
      if (grant_matches(g, caller)) {
        d.error = acl_refusal(command);
        return d;
      }
  }
  // All matching grants are collected, not just the first, since the decision hands them on.
  if (auto it = table.allowed_commands.find(key); it != table.allowed_commands.end()) {
    for (const auto& g : it->second)
      if (grant_matches(g, caller)) d.grants.push_back(g);
  }
  // An unknown command and a known one called from the wrong window or origin both end here, with
  // the same text.
  if (d.grants.empty()) {
    d.error = acl_refusal(command);
    return d;
  }
  d.allowed = true;
  return d;
}

// Without an "opener" scope every URL is refused. Matching is by exact characters, so with the
// default entries a URL starting with "HTTPS:" in capitals fits none of the four patterns.
bool opener_url_allowed(const AccessTable& table, std::string_view url) {
  auto it = table.global_scopes.find("opener");
  if (it == table.global_scopes.end()) return false;
  // An entry that is not an object with a string "url" is skipped, so it neither allows nor
  // denies.
  auto matches = [&](const std::vector<nlohmann::json>& entries) {
    for (const auto& e : entries)
      if (e.is_object() && e.contains("url") && e["url"].is_string() &&
          glob_match(e["url"].get<std::string>(), url))
        return true;
    return false;
  };
  return !matches(it->second.deny) && matches(it->second.allow);
}

}  // namespace tw::config
