// The built-in configuration: identity, the main window, the policy, plug-in settings, the context.
#include <gtest/gtest.h>

#include <thread>

#include "config/context.hpp"

using namespace tw::config;

// Two dots split the identifier into three labels, and the exact length is pinned so that any edit
// to the identifier shows up here.
TEST(BuildSettings, IdentifierIsAThreeLabelReverseDomainOf23Characters) {
  const std::string id(app_identifier());
  EXPECT_EQ(id.size(), 23u);
  EXPECT_EQ(std::count(id.begin(), id.end(), '.'), 2);
  // Other values are built on the endpoint by plain joining. The policy test cuts off the scheme
  // by its length, and the updater address appends "/downloads/latest.json", so a trailing slash
  // would give a double one.
  EXPECT_TRUE(service_endpoint().starts_with("https://"));
  EXPECT_FALSE(service_endpoint().ends_with("/"));
  EXPECT_EQ(update_pubkey(), "");  // no package verifies: updates fail closed
}

TEST(AppConfig, IdentityWindowAndBundle) {
  const AppConfig c = build_app_config();
  EXPECT_EQ(c.product_name, "Tarnwick Mindmap");
  EXPECT_EQ(c.version, "1.0.0");
  EXPECT_EQ(c.identifier, app_identifier());
  EXPECT_EQ(c.frontend_dist, "../dist");
  EXPECT_EQ(c.dev_url.scheme, "http");
  EXPECT_EQ(c.dev_url.host, "localhost");
  EXPECT_EQ(c.dev_url.port, 5173);
  EXPECT_EQ(c.bundle_icons, (std::vector<std::string>{"icons/icon-512.png", "icons/icon.ico"}));

  // An ASSERT, because the next line indexes the first window and must not run on an empty list.
  ASSERT_EQ(c.windows.size(), 1u);
  const auto j = c.windows[0].to_json();
  EXPECT_EQ(j["label"], "main");
  EXPECT_EQ(j["url"], "index.html");
  EXPECT_EQ(j["title"], "Tarnwick Mindmap");
  EXPECT_EQ(j["width"], 1600);
  EXPECT_EQ(j["height"], 1000);
  EXPECT_EQ(j["minWidth"], 900);
  EXPECT_EQ(j["minHeight"], 600);
  EXPECT_EQ(j["titleBarStyle"], "overlay");
  EXPECT_EQ(j["scrollBarStyle"], "default");
  for (const char* key : {"create", "dragDropEnabled", "resizable", "maximizable", "minimizable", "closable", "focus",
                          "focusable", "visible", "decorations", "shadow", "allowLinkPreview",
                          "generalAutofillEnabled"})
    EXPECT_EQ(j[key], true) << key;
  // These flags are off, but they must still be written out: j is const, so a lookup needs the key
  // to exist.
  for (const char* key : {"center", "fullscreen", "transparent", "maximized", "alwaysOnBottom", "alwaysOnTop",
                          "visibleOnAllWorkspaces", "contentProtected", "skipTaskbar", "hiddenTitle",
                          "acceptFirstMouse", "incognito", "zoomHotkeysEnabled", "browserExtensionsEnabled",
                          "useHttpsScheme", "javascriptDisabled", "disableInputAccessoryView"})
    EXPECT_EQ(j[key], false) << key;
  // Settings without a value are left out altogether. A member written as null would still count
  // as contained and fail here.
  for (const char* key : {"x", "y", "maxWidth", "maxHeight", "userAgent", "theme", "parent", "backgroundColor",
                          "devtools", "dataDirectory", "proxyUrl"})
    EXPECT_FALSE(j.contains(key)) << key;
}

// The shipped program never contacts a development server, so no directive names local ports; scripts
// come from the program's own origin (and the hashes the shell adds), never inline or from eval.
TEST(AppConfig, PolicyHasSixDirectivesInOrderAndFollowsTheEndpoint) {
  const std::string host(service_endpoint().substr(std::string_view("https://").size()));
  const std::string expected =
      "default-src 'self' ipc: http://ipc.localhost; "
      "script-src 'self' https://ipc.localhost; "
      "style-src 'self' 'unsafe-inline'; "
      "connect-src 'self' ipc: http://ipc.localhost https://" +
      host + " wss://" + host +
      "; "
      "img-src 'self' data: blob: https: asset:; "
      "font-src 'self' data:";
  // The whole string is compared, so the order of the directives, the "; " between them and the
  // absence of a final semicolon all matter.
  EXPECT_EQ(content_security_policy(), expected);
  EXPECT_EQ(build_app_config().csp, expected);
}

TEST(AppConfig, PluginSettings) {
  const AppConfig c = build_app_config();
  EXPECT_EQ(c.plugins.size(), 2u);
  EXPECT_EQ(c.plugin_settings("deep-link"), nlohmann::json::parse(R"({"desktop":{"schemes":["tarnwick"]}})"));
  const auto updater = c.plugin_settings("updater");
  EXPECT_EQ(updater["endpoints"], nlohmann::json::array({std::string(service_endpoint()) + "/downloads/latest.json"}));
  EXPECT_EQ(updater["pubkey"], "");
  EXPECT_EQ(updater.size(), 2u);  // no insecure-transport or certificate switches
  // A plug-in with no entry of its own reads as an empty object, not as null or an error.
  EXPECT_EQ(c.plugin_settings("dialog"), nlohmann::json::object());
}

TEST(PackageRecord, Values) {
  const PackageRecord p = build_package_record();
  EXPECT_EQ(p.name, "Tarnwick Mindmap");
  EXPECT_EQ(p.version, (SemVer{1, 0, 0, "", ""}));
  EXPECT_EQ(p.authors, "");
  EXPECT_EQ(p.description, "");
  EXPECT_EQ(p.package_name, "tarnwick-mindmap");
}

TEST(SemVer, ParsesAndOrders) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The refused texts cover a missing or surplus number, a leading zero ("01.0.0", and "-01" in a
  // numeric pre-release part), an empty pre-release, an empty middle number, letters and the empty
  // string.
  for (const Case& c : {Case{"1.0.0", true}, Case{"0.10.2", true}, Case{"1.2.3-beta.1+build.5", true},
                        Case{"1.0", false}, Case{"01.0.0", false}, Case{"1.0.0-", false}, Case{"1.0.0-01", false},
                        Case{"a.b.c", false}, Case{"1.0.0.0", false}, Case{"", false}, Case{"1..0", false}})
    EXPECT_EQ(parse_semver(c.text).has_value(), c.ok) << c.text;

  // Dereferences without a check, so it may be given valid versions only.
  auto v = [](const char* t) { return *parse_semver(t); };
  EXPECT_LT(compare_semver(v("1.0.0"), v("1.0.1")), 0);
  // Numbers compare by value: 9 is below 10, although as text "10" would sort before "9".
  EXPECT_LT(compare_semver(v("1.9.0"), v("1.10.0")), 0);
  EXPECT_LT(compare_semver(v("1.0.0-alpha"), v("1.0.0")), 0);
  // When all shared parts are equal, the version with more pre-release parts is the higher one.
  EXPECT_LT(compare_semver(v("1.0.0-alpha"), v("1.0.0-alpha.1")), 0);
  EXPECT_LT(compare_semver(v("1.0.0-alpha.2"), v("1.0.0-alpha.10")), 0);
  // A numeric pre-release part ranks below one with letters.
  EXPECT_LT(compare_semver(v("1.0.0-2"), v("1.0.0-alpha")), 0);
  // Build metadata after the plus sign takes no part in the order.
  EXPECT_EQ(compare_semver(v("1.0.0+a"), v("1.0.0+b")), 0);
  EXPECT_GT(compare_semver(v("2.0.0"), v("1.99.99")), 0);
}

TEST(Context, BuiltOnItsOwnThreadWithEverything) {
  std::optional<Context> built;
  // The join makes the thread's write to the optional visible before the checks below read it.
  std::thread([&] { built = build_context(); }).join();
  ASSERT_TRUE(built);
  EXPECT_EQ(built->config.windows.size(), 1u);
  EXPECT_EQ(built->manifests.size(), 16u);
  EXPECT_EQ(built->access.allowed_commands.size(), 125u);
  EXPECT_EQ(built->default_window_icon.width, 48);
  EXPECT_EQ(built->default_window_icon.height, 48);
  // 48 x 48 pixels with 4 bytes each make 9216.
  EXPECT_EQ(built->default_window_icon.rgba.size(), 9216u);
  EXPECT_EQ(built->assets.entries().size(), embedded_assets().entries().size());
}

TEST(WindowIcon, RoundedDarkSquareWithTransparentCorners) {
  const WindowIcon icon = default_window_icon();
  ASSERT_EQ(icon.rgba.size(), 48u * 48u * 4u);
  // Rows lie one after another, 4 bytes a pixel: px(4, 24) starts at (24 * 48 + 4) * 4 = 4624.
  // Index 3 of a pixel is its opacity and index 0 its first colour byte. The size check above
  // keeps these reads in range.
  auto px = [&](int x, int y) { return &icon.rgba[(static_cast<std::size_t>(y) * 48 + x) * 4]; };
  EXPECT_LT(px(0, 0)[3], 32);  // corner outside the rounded square
  EXPECT_GT(px(4, 24)[3], 224);  // inside, near the left edge: opaque and dark
  EXPECT_LT(px(4, 24)[0], 40);
}
