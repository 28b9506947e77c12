// The desktop Google sign-in: an authorization-code flow with a loopback redirect. The command listens on
// 127.0.0.1, sends the default browser to Google's consent page, waits for the redirect that carries this
// sign-in's state (answering any other request and waiting on), has the service exchange the code and
// answers the service's sign-in (or null). Nothing is stored here; every failure answers null.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tw::app {

inline constexpr std::uint16_t kOAuthPort = 48372;
// Requests other than the sign-in's own callback that one sign-in answers before it gives up.
inline constexpr std::size_t kOAuthStrayLimit = 32;

struct OAuthSettings {
  std::string authorization_base = "https://accounts.google.com";  // origin of the authorization endpoint
  std::string client_id;         // the configured Google client identifier, inserted without encoding
  std::string service_endpoint;  // origin of the service; the code goes to + "/api/auth/google"
  std::string platform_id;       // sent as `platform`
  std::uint16_t port = kOAuthPort;                 // 0 in tests: any free port (the redirect names it)
  std::chrono::milliseconds limit{120'000};        // for everything after the browser was asked to open
  std::function<void(const std::string& url)> open_url;  // the default browser; failures are not reported
};

// n characters, each uniformly one of "0123456789abcdef" from the system's strong random source.
std::string random_hex_string(std::size_t n);

// "http://127.0.0.1:<port>/callback".
std::string oauth_redirect_uri(std::uint16_t port);

// Google's consent page for this sign-in, with the query parameters in their fixed order.
std::string authorization_url(const OAuthSettings& settings, std::string_view redirect_uri, std::string_view state);

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The pairs of a query (without "?"), keys and values decoded as application/x-www-form-urlencoded.
QueryPairs parse_query_pairs(std::string_view query);

// The value of the first pair whose key is exactly "code" / "state", if any.
std::optional<std::string> find_query_code(const QueryPairs& pairs);
std::optional<std::string> find_query_state(const QueryPairs& pairs);

// The three pages written to the browser.
std::string oauth_success_page();
std::string oauth_state_refused_page();
std::string oauth_service_refused_page();

// Runs one sign-in; the service's JSON answer, or nullopt for every failure. When stray requests reach their
// cap, it answers at once but keeps the port bound, accepting nothing, until the limit has passed.
std::optional<nlohmann::json> open_oauth_window(const OAuthSettings& settings);

}  // namespace tw::app
