/*
 * Assembles the program's fixed settings into one configuration value: the main window, the
 * content security policy, the development server address and the plug-in settings.
 * build_app_config draws these together from the constants and helpers here and from values such
 * as the service endpoint that are defined elsewhere. Beside it stand a parser and an ordering for
 * semantic versions, and the parser also checks the program's own version for the package record.
 * The functions keep no state between calls, and a malformed constant shows up as an exception
 * while the values are built.
 */
#include "config/app_config.hpp"

#include <charconv>
#include <stdexcept>

namespace tw::config {

namespace {

constexpr std::string_view kProductName = "Tarnwick Mindmap";
// Used as plain text in the configuration and parsed for the package record, so it needs all three
// numbers; "1.0" would make build_package_record throw.
constexpr std::string_view kVersion = "1.0.0";
constexpr std::string_view kDevServer = "http://localhost:5173/";
constexpr std::string_view kFrontendDist = "../dist";

// The separator is added once the output has text, so empty parts at the front leave no separator
// behind: "" and "a" give "a".
std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

// The host[:port] of the service endpoint ("https://host" → "host").
std::string endpoint_authority() {
  std::string_view e = service_endpoint();
  if (auto p = e.find("://"); p != std::string_view::npos) e.remove_prefix(p + 3);
  if (auto p = e.find('/'); p != std::string_view::npos) e = e.substr(0, p);
  return std::string(e);
}

// Accepts digits alone, up to the 64-bit limit: "0" passes, while "", "01", "1a" and an
// overflowing number fail. The output may already be written when "1a" fails, so callers must test
// the result first.
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Checks dot-separated identifiers of letters, digits and dashes, none of them empty: "alpha.1"
// passes and "alpha..1" fails. With the flag set, a purely numeric "01" fails too, while "0a" is
// still fine.
bool valid_identifiers(std::string_view text, bool numeric_no_leading_zero) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    auto dot = text.find('.', start);
    auto part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    bool all_digits = true;
    for (char c : part) {
      bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!alnum) return false;
      if (c < '0' || c > '9') all_digits = false;
    }
    if (numeric_no_leading_zero && all_digits && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Splits scheme, host, port and path, and throws on a missing scheme or host. The constant above
// gives "http", "localhost", 5173 and "/".
DevServerUrl parse_dev_url(std::string_view text) {
  DevServerUrl url;
  auto sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) throw std::runtime_error("invalid development server URL");
  url.scheme = std::string(text.substr(0, sep));
  auto rest = text.substr(sep + 3);
  auto slash = rest.find('/');
  // Without a slash the position is npos, and substr then takes the whole rest as the authority.
  auto authority = rest.substr(0, slash);
  url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  auto colon = authority.rfind(':');
  url.host = std::string(authority.substr(0, colon));
  if (url.host.empty()) throw std::runtime_error("invalid development server URL");
  if (colon != std::string_view::npos) {
    auto port_text = authority.substr(colon + 1);
    unsigned port = 0;
    auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // The port is read into a wider type so that the range can be tested before narrowing; 65536
    // would otherwise become 0. A colon with nothing after it fails as well.
    if (ec != std::errc() || end != port_text.data() + port_text.size() || port > 65535)
      throw std::runtime_error("invalid development server URL");
    url.port = static_cast<std::uint16_t>(port);
  } else {
    url.port = url.scheme == "https" ? 443 : 80;
  }
  return url;
}

WindowConfig main_window() {
  WindowConfig w;
  // The grant in config/access.hpp names its windows by label, so this has to stay equal to the
  // main label there for the window's plug-in calls to match.
  w.label = "main";
  w.url = "index.html";
  w.title = std::string(kProductName);
  w.width = 1600;
  w.height = 1000;
  w.min_width = 900;
  w.min_height = 600;
  // A style of other desktop systems; the window here keeps the ordinary system title bar.
  w.title_bar_style = "overlay";
  return w;
}

}  // namespace

// The ordered JSON type keeps keys in the order they are assigned, so moving a line here changes
// the output.
nlohmann::ordered_json WindowConfig::to_json() const {
  nlohmann::ordered_json j;
  j["label"] = label;
  j["create"] = create;
  j["url"] = url;
  j["dragDropEnabled"] = drag_drop_enabled;
  j["center"] = center;
  // An unset optional leaves its key out altogether and is not written as null.
  if (x) j["x"] = *x;
  if (y) j["y"] = *y;
  j["width"] = width;
  j["height"] = height;
  if (min_width) j["minWidth"] = *min_width;
  if (min_height) j["minHeight"] = *min_height;
  if (max_width) j["maxWidth"] = *max_width;
  if (max_height) j["maxHeight"] = *max_height;
  j["resizable"] = resizable;
  j["maximizable"] = maximizable;
  j["minimizable"] = minimizable;
  j["closable"] = closable;
  j["title"] = title;
  j["fullscreen"] = fullscreen;
  j["focus"] = focus;
  j["focusable"] = focusable;
  j["transparent"] = transparent;
  j["maximized"] = maximized;
  j["visible"] = visible;
  j["decorations"] = decorations;
  j["alwaysOnBottom"] = always_on_bottom;
  j["alwaysOnTop"] = always_on_top;
  j["visibleOnAllWorkspaces"] = visible_on_all_workspaces;
  j["contentProtected"] = content_protected;
  j["skipTaskbar"] = skip_taskbar;
  j["titleBarStyle"] = title_bar_style;
  j["hiddenTitle"] = hidden_title;
  j["acceptFirstMouse"] = accept_first_mouse;
  j["shadow"] = shadow;
  j["incognito"] = incognito;
  j["zoomHotkeysEnabled"] = zoom_hotkeys_enabled;
  j["browserExtensionsEnabled"] = browser_extensions_enabled;
  j["useHttpsScheme"] = use_https_scheme;
  j["javascriptDisabled"] = javascript_disabled;
  j["allowLinkPreview"] = allow_link_preview;
  j["disableInputAccessoryView"] = disable_input_accessory_view;
  j["generalAutofillEnabled"] = general_autofill_enabled;
  j["scrollBarStyle"] = scroll_bar_style;
  return j;
}

// A plug-in without settings gets an empty object, so callers can look for keys without a test for
// null.
nlohmann::json AppConfig::plugin_settings(const std::string& name) const {
  auto it = plugins.find(name);
  return it == plugins.end() ? nlohmann::json::object() : it->second;
}

// Build data is cut off before the pre-release because it may contain dashes. "1.2.3-beta.1+x-5"
// gives build "x-5", pre-release "beta.1" and 1.2.3; searching for the dash first would spoil
// "1.2.3+x-5".
std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(v.build, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    v.pre = std::string(text.substr(dash + 1));
    if (!valid_identifiers(v.pre, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  auto d1 = text.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  auto d2 = text.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return std::nullopt;
  if (!parse_number(text.substr(0, d1), v.major) || !parse_number(text.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
      !parse_number(text.substr(d2 + 1), v.patch))
    return std::nullopt;
  return v;
}

// Returns -1, 0 or 1. Build data takes no part, so versions that differ just there compare as
// equal.
int compare_semver(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A pre-release ranks below the release; otherwise compare identifier by identifier.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  std::string_view x = a.pre, y = b.pre;
  while (true) {
    auto dx = x.find('.'), dy = y.find('.');
    auto px = x.substr(0, dx), py = y.substr(0, dy);
    std::uint64_t nx = 0, ny = 0;
    bool ix = parse_number(px, nx), iy = parse_number(py, ny);
    int c = 0;
    // Two numbers compare by value, so "2" ranks below "10", which text order would reverse. A
    // number ranks below a text identifier.
    if (ix && iy) c = nx == ny ? 0 : (nx < ny ? -1 : 1);
    else if (ix != iy) c = ix ? -1 : 1;
    else c = px.compare(py) < 0 ? -1 : (px == py ? 0 : 1);
    if (c != 0) return c;
    bool endx = dx == std::string_view::npos, endy = dy == std::string_view::npos;
    // All identifiers so far were equal, so the shorter list ranks lower: "alpha" comes before
    // "alpha.1". Returning here also means both positions below are real dots, not npos.
    if (endx || endy) return endx == endy ? 0 : (endx ? -1 : 1);
    x.remove_prefix(dx + 1);
    y.remove_prefix(dy + 1);
  }
}

// Fills the service addresses into the policy words, joining words with spaces and directives with
// semicolons.
std::string content_security_policy() {
  const std::string host = endpoint_authority();
  // https in every shipped build; plain http only for a test build against a loopback stand-in.
  const bool secure = service_endpoint().starts_with("https://");
  const std::string service_origin = (secure ? "https://" : "http://") + host;
  const std::string socket_origin = (secure ? "wss://" : "ws://") + host;
  std::vector<std::string> rendered;
  for (const auto& directive : policy_directives()) {
    std::vector<std::string> words;
    for (std::string_view word : directive) {
      // A placeholder is replaced when it is the entire word; one embedded in a longer word stays
      // as written.
      words.emplace_back(word == "{service}" ? service_origin : word == "{service-socket}" ? socket_origin : word);
    }
    rendered.push_back(join(words, " "));
  }
  return join(rendered, "; ");
}

AppConfig build_app_config() {
  AppConfig c;
  c.product_name = std::string(kProductName);
  c.version = std::string(kVersion);
  c.identifier = std::string(app_identifier());
  c.windows = {main_window()};
  c.csp = content_security_policy();
  c.dev_url = parse_dev_url(kDevServer);
  c.frontend_dist = std::string(kFrontendDist);
  c.bundle_icons = {"icons/icon-512.png", "icons/icon.ico"};
  using nlohmann::json;
  json schemes = json::array({"tarnwick"});
  c.plugins["deep-link"] = json::object({{"desktop", json::object({{"schemes", schemes}})}});
  // The path is appended directly, so the endpoint is expected to come without a trailing slash.
  json endpoints = json::array({std::string(service_endpoint()) + "/downloads/latest.json"});
  c.plugins["updater"] = json::object({{"endpoints", endpoints}, {"pubkey", std::string(update_pubkey())}});
  return c;
}

PackageRecord build_package_record() {
  auto version = parse_semver(kVersion);
  if (!version) throw std::runtime_error("invalid package version");
  return PackageRecord{std::string(kProductName), *version, "", "", "tarnwick-mindmap"};
}

}  // namespace tw::config
