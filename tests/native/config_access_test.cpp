// The permission sets of the two windows: the admitted keys, the refusals and the opener's scope.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "config/context.hpp"

using namespace tw::config;

namespace {

// Kept at namespace scope because ask() uses it as a default string_view argument, so the text
// must outlive each call.
const std::string kPage = std::string(kAppOrigin) + "/index.html";

// Every admitted key, by plug-in, as the table must hold them.
const std::vector<std::pair<std::string, std::vector<std::string>>> kAdmitted = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
      "supports_multiple_windows", "version"}},
    {"deep-link", {"get_current"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs",
     {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next", "scope-app-index", "scope-app-recursive"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
      "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"store",
     {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset", "save",
      "set", "values"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
      "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
      "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
      "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
      "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
};

// Builds full keys such as "plugin:app|version" from kAdmitted. The set drops duplicates, so an
// entry listed twice would show up as a smaller size and not as an extra key.
std::set<std::string> admitted_keys() {
  std::set<std::string> keys;
  for (const auto& [plugin, commands] : kAdmitted)
    for (const auto& c : commands) keys.insert("plugin:" + plugin + "|" + c);
  return keys;
}

// One access table serves every test of the suite. Tests reach it only through the const table(),
// so none can change what another one sees and their order does not matter.
class AccessTest : public ::testing::Test {
 protected:
  // GoogleTest runs this before the suite's first test and the matching teardown after its last.
  // table() dereferences the pointer without a check, so it may be used only between the two.
  static void SetUpTestSuite() { table_ = new AccessTable(build_access_table()); }
  static void TearDownTestSuite() { delete table_; }
  static const AccessTable& table() { return *table_; }
  // The one label goes into the call site twice, so these tests never ask with two different
  // labels. With the defaults, the request comes from the main window on the application's own
  // page, and a test changes only the part it is about.
  static AccessDecision ask(std::string_view command, std::string_view label = "main",
                            std::string_view url = kPage) {
    return check_access(table(), command, CallSite{label, label, url});
  }

 private:
  static inline AccessTable* table_ = nullptr;
};

}  // namespace

// Compares the whole table with kAdmitted in both directions, so an extra key fails as surely as a
// missing one. Adding or removing a permission means changing the list and the total of 125
// together.
TEST_F(AccessTest, TableHoldsExactlyTheAdmittedKeysWithTheirGrants) {
  const auto expected = admitted_keys();
  // Checks the expectation itself before it is used: the fifteen plug-in lists add up to 125
  // distinct keys.
  ASSERT_EQ(expected.size(), 125u);
  std::set<std::string> actual;
  for (const auto& [key, grants] : table().allowed_commands) {
    actual.insert(key);
    // These two keys carry two grants each, while "plugin:dialog|message" and the rest carry one.
    // The same exception applies to the decisions checked in the next test.
    const bool doubled = key == "plugin:dialog|open" || key == "plugin:dialog|save";
    EXPECT_EQ(grants.size(), doubled ? 2u : 1u) << key;
    for (const auto& g : grants) {
      EXPECT_TRUE(g.origin.local) << key;
      // Must be an ASSERT, because the next lines index the first two labels. Their order is part
      // of the expectation.
      ASSERT_EQ(g.window_labels.size(), 2u) << key;
      EXPECT_EQ(g.window_labels[0].text(), "main");
      EXPECT_EQ(g.window_labels[1].text(), "presentation");
      EXPECT_TRUE(g.webview_labels.empty());
      EXPECT_FALSE(g.scope_ref.has_value());
    }
  }
  EXPECT_EQ(actual, expected);
  EXPECT_TRUE(table().denied_commands.empty());
  EXPECT_TRUE(table().command_scopes.empty());
  // Goes with the application commands further down, which come back allowed but with checked
  // false.
  EXPECT_FALSE(table().app_commands_checked);
}

TEST_F(AccessTest, EveryAdmittedKeyPassesFromBothWindows) {
  for (const auto& key : admitted_keys()) {
    for (std::string_view label : {"main", "presentation"}) {
      auto d = ask(key, label);
      EXPECT_TRUE(d.allowed) << key << " from " << label << ": " << d.error;
      // Shows that the key passed by being looked up in the table and not by skipping the check,
      // as application commands do.
      EXPECT_TRUE(d.checked);
      const bool doubled = key == "plugin:dialog|open" || key == "plugin:dialog|save";
      // The decision hands back all grants that matched, not just the first, so the dialog's open
      // and save return two from either window.
      EXPECT_EQ(d.grants.size(), doubled ? 2u : 1u) << key;
    }
  }
}

TEST_F(AccessTest, CommandsOutsideTheTableAreRefusedWithTheirFullName) {
  // Every command the plug-ins define that the table leaves out, then keys no plug-in defines.
  const std::vector<std::pair<std::string, std::vector<std::string>>> left_out = {
      {"app",
       {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers", "remove_data_store",
        "set_app_theme", "set_dock_visibility"}},
      {"webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
        "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_show"}},
      {"window",
       {"center", "close", "create", "destroy", "hide", "maximize", "minimize", "request_user_attention",
        "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count", "set_badge_label",
        "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position",
        "set_cursor_visible", "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable",
        "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size",
        "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow",
        "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title",
        "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging",
        "toggle_maximize", "unmaximize", "unminimize"}},
      {"deep-link", {"is_registered", "register", "unregister"}},
      {"fs",
       {"copy_file", "create", "fstat", "ftruncate", "lstat", "open", "read", "remove", "rename", "seek", "size",
        "start_accessing_security_scoped_resource", "stat", "stop_accessing_security_scoped_resource", "truncate",
        "unwatch", "watch", "write", "write_file", "write_text_file"}},
      {"opener", {"open_path"}},
  };
  // These four cover an unknown plug-in, a known plug-in with an unknown command, a prefix with
  // nothing after it, and a plug-in with an empty command. Malformed keys must get the ordinary
  // refusal and not a different error.
  std::vector<std::string> refused = {"plugin:made-up-plugin|open", "plugin:dialog|ask", "plugin:", "plugin:window|"};
  for (const auto& [plugin, commands] : left_out)
    for (const auto& c : commands) refused.push_back("plugin:" + plugin + "|" + c);
  // The lists above hold 7, 14, 50, 3, 20 and 1 commands, 95 in all, plus the four hand-written
  // keys. A command that becomes admitted has to move from here to kAdmitted, and both totals
  // change.
  ASSERT_EQ(refused.size(), 4u + 95u);
  for (const auto& command : refused) {
    for (std::string_view label : {"main", "presentation"}) {
      auto d = ask(command, label);
      EXPECT_FALSE(d.allowed) << command;
      EXPECT_TRUE(d.grants.empty());
      // The message repeats the command exactly as sent, even when it is only "plugin:".
      EXPECT_EQ(d.error, "Command " + command + " not allowed by ACL");
    }
  }
}

TEST_F(AccessTest, OtherWindowsAndRemotePagesAreRefusedEvenForAdmittedKeys) {
  // Labels must match whole and in the same case: "Main" differs from "main", and "presentation2"
  // is not covered by "presentation".
  for (std::string_view label : {"oauth", "Main", "presentation2", ""}) {
    auto d = ask("plugin:dialog|open", label);
    EXPECT_FALSE(d.allowed) << label;
    EXPECT_EQ(d.error, "Command plugin:dialog|open not allowed by ACL");
  }
  // The key and the label used here are admitted, so the address alone causes the refusal. A host
  // that merely begins with localhost is refused, as is an empty address.
  for (std::string_view url : {"https://example.com/index.html", "http://localhost:5173/", "twapp://localhostevil/",
                               "tarnwick://localhost/index.html", ""}) {
    auto d = ask("plugin:updater|check", "main", url);
    EXPECT_FALSE(d.allowed) << url;
    EXPECT_EQ(d.error, "Command plugin:updater|check not allowed by ACL");
  }
}

TEST_F(AccessTest, ApplicationCommandsPassUncheckedOnlyFromTheOwnOrigin) {
  // The list holds std::string objects that live until the loop ends, so each url view stays
  // valid. The addresses cover a page, a page with a query, and the bare origin without a path.
  for (std::string_view url : {kPage, std::string(kAppOrigin) + "/index.html?present=true",
                               std::string(kAppOrigin)}) {
    auto d = ask("save_project", "main", url);
    EXPECT_TRUE(d.allowed) << url;
    EXPECT_FALSE(d.checked);
  }
  // Any window of the own origin may send them; the dispatcher decides what they are.
  EXPECT_TRUE(ask("write_file", "oauth").allowed);
  // The missing "plugin:" prefix does not help a foreign page: the origin is tested even for
  // commands that are not looked up in the table.
  auto remote = ask("save_project", "main", "https://example.com/");
  EXPECT_FALSE(remote.allowed);
  EXPECT_EQ(remote.error, "Command save_project not allowed by ACL");
}

// This list is written out separately from kAdmitted, so dropping one of these keys from both the
// table and that list still fails here.
TEST_F(AccessTest, BridgeCommandsAreAdmitted) {
  for (std::string_view c :
       {"plugin:dialog|open", "plugin:dialog|save", "plugin:opener|open_url", "plugin:updater|check",
        "plugin:updater|download_and_install", "plugin:event|listen", "plugin:event|unlisten",
        "plugin:resources|close", "plugin:updater|download", "plugin:updater|install", "plugin:window|title",
        "plugin:deep-link|get_current"})
    EXPECT_TRUE(ask(c, "presentation").allowed) << c;
}

TEST_F(AccessTest, ScopesOfTheOpenerAndTheFilePlugin) {
  // The file plug-in has a scope entry, but it is empty on both sides: its commands are admitted
  // while the global scope names no path.
  ASSERT_EQ(table().global_scopes.size(), 2u);
  const auto& fs = table().global_scopes.at("fs");
  EXPECT_TRUE(fs.allow.empty());
  EXPECT_TRUE(fs.deny.empty());
  const auto& opener = table().global_scopes.at("opener");
  // The entries are compared by position, so their order counts as well as their content.
  ASSERT_EQ(opener.allow.size(), 4u);
  EXPECT_EQ(opener.allow[0], nlohmann::json({{"url", "mailto:*"}}));
  EXPECT_EQ(opener.allow[1], nlohmann::json({{"url", "tel:*"}}));
  EXPECT_EQ(opener.allow[2], nlohmann::json({{"url", "http://*"}}));
  EXPECT_EQ(opener.allow[3], nlohmann::json({{"url", "https://*"}}));
  EXPECT_TRUE(opener.deny.empty());

  const std::vector<std::pair<std::string, bool>> urls = {
      {"mailto:someone@example.com", true}, {"tel:+441234567", true},
      {"http://example.com/a?b=c", true},    {"https://accounts.example.com/o/oauth2/auth", true},
      {"file:///etc/passwd", false},         {"file:C:/Windows", false},
      {"javascript:alert(1)", false},        {"ftp://example.com/", false},
      {"HTTPS://example.com", false},        {"", false},
  };
  for (const auto& [url, allowed] : urls) EXPECT_EQ(opener_url_allowed(table(), url), allowed) << url;
}

TEST(PluginManifests, SixteenPartsInNameOrderWithTheirDefaultSets) {
  const auto manifests = build_plugin_manifests();
  std::vector<std::string> names;
  for (const auto& m : manifests) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                             "core:resources", "core:tray", "core:webview", "core:window",
                                             "deep-link", "dialog", "fs", "opener", "store", "updater"}));
  for (const auto& m : manifests) {
    ASSERT_TRUE(m.default_set.has_value()) << m.name;
    // Starting at 1 lets a part with no permissions or just one pass. Strict less-than demands
    // sorted identifiers and also rules out duplicates.
    for (std::size_t i = 1; i < m.permissions.size(); ++i)
      EXPECT_LT(m.permissions[i - 1].identifier, m.permissions[i].identifier) << m.name;
  }
  // The explicit return type avoids copying a manifest, and the reference stays valid as long as
  // manifests does. An unknown name throws, which GoogleTest reports as a failure of this test.
  auto find = [&](std::string_view name) -> const PluginManifest& {
    for (const auto& m : manifests)
      if (m.name == name) return m;
    throw std::runtime_error("no manifest");
  };
  // Default sets keep an order of their own: save comes before open here, unlike the sorted
  // permissions checked above.
  EXPECT_EQ(find("dialog").default_set->permissions,
            (std::vector<std::string>{"allow-message", "allow-save", "allow-open"}));
  EXPECT_EQ(find("opener").default_set->permissions,
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
  EXPECT_EQ(find("fs").default_set->permissions,
            (std::vector<std::string>{"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}));
  // Nine is also the number of "core:" parts in the name list above.
  EXPECT_EQ(find("core").default_set->permissions.size(), 9u);
  // Every command of a part has its allow- and deny- permission, "_" written "-".
  const auto& window = find("core:window");
  // Each flag stays true once one permission has both the right identifier and exactly the one
  // command. The identifier is written "allow-set-title" while the command remains "set_title".
  // The manifest offers this permission even though the access table leaves set_title out.
  bool allow = false, deny = false;
  for (const auto& p : window.permissions) {
    allow |= p.identifier == "allow-set-title" && p.allow_commands == std::vector<std::string>{"set_title"};
    deny |= p.identifier == "deny-set-title" && p.deny_commands == std::vector<std::string>{"set_title"};
  }
  EXPECT_TRUE(allow && deny);
}

// A label without a star must match from end to end, so both "main2" and "mai" fail against
// "main". A star may stand for nothing, so "pres*" accepts "pres" itself. An empty pattern does
// not compile, which is why each result is asserted before it is dereferenced.
TEST(LabelPatterns, WildcardsAndExactLabels) {
  auto exact = LabelPattern::compile("main");
  ASSERT_TRUE(exact);
  EXPECT_TRUE(exact->matches("main"));
  EXPECT_FALSE(exact->matches("main2"));
  EXPECT_FALSE(exact->matches("mai"));
  auto star = LabelPattern::compile("pres*");
  ASSERT_TRUE(star);
  EXPECT_TRUE(star->matches("presentation"));
  EXPECT_TRUE(star->matches("pres"));
  EXPECT_FALSE(star->matches("main"));
  EXPECT_FALSE(LabelPattern::compile("").has_value());
}
