#include "src/main/oauth.hpp"

#include <cctype>

#include <asio.hpp>
#include <curl/curl.h>
#include <sodium.h>

#include "src/main/text.hpp"

namespace tw::app {

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kRequestLimit = 4096;
constexpr std::string_view kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";

std::string page(std::string_view color, std::string_view text) {
  std::string html = "<html><body style=\"background:#0a0a0a;color:";
  html += color;
  html += ";font-family:sans-serif;display:flex;justify-content:center;align-items:center;height:100vh;margin:0\"><h2>";
  html += text;
  html += "</h2></body></html>";
  return html;
}

std::string page_answer(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

// Every byte but the unreserved ones as "%" and two upper-case hexadecimal digits.
std::string percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// application/x-www-form-urlencoded: "+" is a space, "%XX" a byte; a "%" not followed by two hexadecimal
// digits stays as it is. The bytes are then read as UTF-8, invalid sequences replaced.
std::string form_decode(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += c;
    }
  }
  return lossy_utf8(bytes);
}

std::optional<std::string> find_value(const QueryPairs& pairs, std::string_view key) {
  for (const auto& [k, v] : pairs) {
    if (k == key) return v;
  }
  return std::nullopt;
}

// Runs the context until `done` or the deadline; false when the deadline came first.
bool run_until(asio::io_context& io, Clock::time_point deadline, const bool& done) {
  io.restart();
  while (!done && Clock::now() < deadline) {
    if (io.run_one_until(deadline) == 0 && io.stopped()) break;
  }
  return done;
}

// Writes all bytes of an answer before the deadline; failures are ignored.
void write_answer(asio::io_context& io, tcp::socket& socket, std::string_view bytes, Clock::time_point deadline) {
  bool done = false;
  asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()),
                    [&](const asio::error_code&, std::size_t) { done = true; });
  if (!run_until(io, deadline, done)) {
    asio::error_code ignored;
    socket.close(ignored);
    io.restart();
    io.poll();
  }
}

struct ServiceAnswer {
  bool reached = false;
  long status = 0;
  std::string body;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// POST of the JSON body with certificate checks on, bounded only by the time that is left.
ServiceAnswer post_json(const std::string& url, const std::string& body, std::chrono::milliseconds left) {
  ServiceAnswer answer;
  CURL* curl = curl_easy_init();
  if (!curl) return answer;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, left.count())));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  if (curl_easy_perform(curl) == CURLE_OK) {
    answer.reached = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return answer;
}

// The one connection of a sign-in, handled before the deadline; the service's answer or nothing.
std::optional<nlohmann::json> oauth_callback_listener(asio::io_context& io, tcp::acceptor& acceptor,
                                                      const std::string& expected_state,
                                                      const std::string& redirect_uri, const OAuthSettings& settings,
                                                      Clock::time_point deadline) {
  tcp::socket socket(io);
  bool accepted = false;
  asio::error_code accept_error;
  acceptor.async_accept(socket, [&](const asio::error_code& ec) {
    accept_error = ec;
    accepted = true;
  });
  // Only this first connection is handled (and none once the limit has passed).
  bool in_time = run_until(io, deadline, accepted);
  asio::error_code ignored;
  acceptor.close(ignored);
  if (!in_time || accept_error) return std::nullopt;

  std::string buffer(kRequestLimit, '\0');
  bool read = false;
  asio::error_code read_error;
  std::size_t length = 0;
  socket.async_read_some(asio::buffer(buffer), [&](const asio::error_code& ec, std::size_t n) {
    read_error = ec;
    length = n;
    read = true;
  });
  if (!run_until(io, deadline, read) || read_error || length == 0) return std::nullopt;
  std::string request = lossy_utf8(std::string_view(buffer.data(), length));

  std::string_view line(request);
  line = line.substr(0, std::min(line.find('\n'), line.size()));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string_view> words;
  for (std::size_t i = 0; i < line.size();) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  if (words.size() < 2) return std::nullopt;
  std::string_view path = words[1];
  if (!path.starts_with("/callback")) {
    write_answer(io, socket, kNotFound, deadline);
    return std::nullopt;
  }
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7f) return std::nullopt;  // not a valid address
  }
  std::string_view rest = path.substr(0, std::min(path.find('#'), path.size()));
  std::size_t question = rest.find('?');
  QueryPairs pairs = question == std::string_view::npos ? QueryPairs{} : parse_query_pairs(rest.substr(question + 1));
  std::optional<std::string> code = find_query_code(pairs);
  std::optional<std::string> state = find_query_state(pairs);
  if (!code || !state) return std::nullopt;
  if (*state != expected_state) {
    write_answer(io, socket, page_answer(oauth_state_refused_page()), deadline);
    return std::nullopt;
  }

  nlohmann::ordered_json exchange = {
      {"code", *code}, {"redirectUri", redirect_uri}, {"platform", settings.platform_id}, {"deviceLabel", "desktop"}};
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return std::nullopt;
  ServiceAnswer answer = post_json(settings.service_endpoint + "/api/auth/google", exchange.dump(), left);
  if (!answer.reached) return std::nullopt;
  if (answer.status < 200 || answer.status > 299) {
    write_answer(io, socket, page_answer(oauth_service_refused_page()), deadline);
    return std::nullopt;
  }
  nlohmann::json session = nlohmann::json::parse(answer.body, nullptr, /*allow_exceptions=*/false);
  if (session.is_discarded()) return std::nullopt;
  write_answer(io, socket, page_answer(oauth_success_page()), deadline);
  return session;
}

}  // namespace

std::string random_hex_string(std::size_t n) {
  if (sodium_init() < 0) std::abort();
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(n, '0');
  for (char& c : out) c = digits[randombytes_uniform(16)];
  return out;
}

std::string oauth_redirect_uri(std::uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/callback";
}

std::string authorization_url(const OAuthSettings& settings, std::string_view redirect_uri, std::string_view state) {
  std::string url = settings.authorization_base + "/o/oauth2/v2/auth";
  url += "?client_id=";
  url += settings.client_id;
  url += "&redirect_uri=";
  url += percent_encode(redirect_uri);
  url += "&response_type=code&scope=email%20profile&state=";
  url += state;
  url += "&access_type=offline&prompt=select_account";
  return url;
}

QueryPairs parse_query_pairs(std::string_view query) {
  QueryPairs pairs;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (piece.empty()) continue;
    std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      pairs.emplace_back(form_decode(piece), "");
    } else {
      pairs.emplace_back(form_decode(piece.substr(0, eq)), form_decode(piece.substr(eq + 1)));
    }
  }
  return pairs;
}

std::optional<std::string> find_query_code(const QueryPairs& pairs) { return find_value(pairs, "code"); }
std::optional<std::string> find_query_state(const QueryPairs& pairs) { return find_value(pairs, "state"); }

std::string oauth_success_page() { return page("#ffffff", "Signed in! You can close this tab."); }
std::string oauth_state_refused_page() { return page("#ff4444", "Sign-in failed. You can close this tab."); }
std::string oauth_service_refused_page() { return page("#ff4444", "Sign-in failed. Close this tab and try again."); }

std::optional<nlohmann::json> open_oauth_window(const OAuthSettings& settings) {
  std::string state = random_hex_string(32);
  asio::io_context io;
  tcp::acceptor acceptor(io);
  asio::error_code ec;
  acceptor.open(tcp::v4(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), settings.port), ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::nullopt;  // another sign-in (or program) holds the port
  std::string redirect_uri = oauth_redirect_uri(acceptor.local_endpoint().port());

  if (settings.open_url) settings.open_url(authorization_url(settings, redirect_uri, state));
  Clock::time_point deadline = Clock::now() + settings.limit;
  std::optional<nlohmann::json> answer =
      oauth_callback_listener(io, acceptor, state, redirect_uri, settings, deadline);
  acceptor.close(ec);
  return answer;
}

}  // namespace tw::app
