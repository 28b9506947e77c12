#include "src/main/oauth.hpp"

#include <unistd.h>

#include <cctype>
#include <set>
#include <thread>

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

// The request path of a request's first line (its second word), if the line has one.
std::optional<std::string_view> request_path(std::string_view request) {
  std::string_view line = request.substr(0, std::min(request.find('\n'), request.size()));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string_view> words;
  for (std::size_t i = 0; i < line.size();) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  if (words.size() < 2) return std::nullopt;
  return words[1];
}

// Waits for the sign-in's own callback: a request for "/callback" carrying the expected state. Every other
// request (another path, a site icon, no or another state, a malformed or silent connection) gets its answer
// and the listener goes on waiting, so whoever reaches the port first cannot end the sign-in and take the
// port over. Connections are served side by side; at most kOAuthStrayLimit stray requests are served.
class CallbackListener {
 public:
  enum class End { callback, limit, strays };

  CallbackListener(asio::io_context& io, tcp::acceptor& acceptor, const std::string& expected_state,
                   const std::string& redirect_uri, const OAuthSettings& settings, Clock::time_point deadline)
      : io_(io),
        acceptor_(acceptor),
        expected_state_(expected_state),
        redirect_uri_(redirect_uri),
        settings_(settings),
        deadline_(deadline) {}

  // Runs until the callback has been handled, the strays reached their cap or the deadline passed.
  End run() {
    accept_next();
    io_.restart();
    while (!end_ && Clock::now() < deadline_) {
      if (io_.run_one_until(deadline_) == 0 && io_.stopped()) break;
    }
    // Whatever is still open is closed without an answer.
    asio::error_code ignored;
    for (const auto& connection : open_) connection->socket.close(ignored);
    return end_.value_or(End::limit);
  }

  std::optional<nlohmann::json>& answer() { return answer_; }

 private:
  static constexpr std::size_t kOpenLimit = 8;            // connections served at once
  static constexpr auto kSilenceLimit = std::chrono::seconds(10);  // for a connection to send its request

  struct Connection {
    explicit Connection(asio::io_context& io) : socket(io), timer(io) {}
    tcp::socket socket;
    asio::steady_timer timer;
    std::string buffer = std::string(kRequestLimit, '\0');
    std::string answer;  // kept alive while it is written
  };
  using Held = std::shared_ptr<Connection>;

  void accept_next() {
    if (end_ || callback_ || accepting_ || open_.size() >= kOpenLimit) return;
    accepting_ = true;
    auto connection = std::make_shared<Connection>(io_);
    acceptor_.async_accept(connection->socket, [this, connection](const asio::error_code& ec) {
      accepting_ = false;
      if (end_ || callback_) return;
      if (ec) return stray(nullptr, "");
      open_.insert(connection);
      read(connection);
      accept_next();
    });
  }

  // One read of at most kRequestLimit bytes is the whole request.
  void read(const Held& connection) {
    connection->timer.expires_at(std::min(deadline_, Clock::now() + kSilenceLimit));
    connection->timer.async_wait([connection](const asio::error_code& ec) {
      asio::error_code ignored;
      if (!ec) connection->socket.close(ignored);  // silent too long: the read below fails
    });
    connection->socket.async_read_some(asio::buffer(connection->buffer),
                                       [this, connection](const asio::error_code& ec, std::size_t length) {
                                         connection->timer.cancel();
                                         if (end_ || callback_) return;
                                         if (ec || length == 0) return stray(connection, "");
                                         handle(connection, lossy_utf8(std::string_view(connection->buffer.data(), length)));
                                       });
  }

  void handle(const Held& connection, const std::string& request) {
    std::optional<std::string_view> path = request_path(request);
    if (!path) return stray(connection, "");
    if (!path->starts_with("/callback")) return stray(connection, std::string(kNotFound));
    for (unsigned char c : *path) {
      if (c < 0x20 || c == 0x7f) return stray(connection, "");  // not a valid address
    }
    std::string_view rest = path->substr(0, std::min(path->find('#'), path->size()));
    std::size_t question = rest.find('?');
    QueryPairs pairs = question == std::string_view::npos ? QueryPairs{} : parse_query_pairs(rest.substr(question + 1));
    std::optional<std::string> code = find_query_code(pairs);
    std::optional<std::string> state = find_query_state(pairs);
    if (!state || *state != expected_state_)
      return stray(connection, code && state ? page_answer(oauth_state_refused_page()) : "");
    // The sign-in's own callback: whatever it brings ends the wait.
    callback_ = true;
    asio::error_code ignored;
    acceptor_.cancel(ignored);
    if (!code) return finish(connection, std::nullopt, "");
    exchange(connection, *code);
  }

  void exchange(const Held& connection, const std::string& code) {
    nlohmann::ordered_json body = {
        {"code", code}, {"redirectUri", redirect_uri_}, {"platform", settings_.platform_id}, {"deviceLabel", "desktop"}};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (left.count() <= 0) return finish(connection, std::nullopt, "");
    ServiceAnswer answer = post_json(settings_.service_endpoint + "/api/auth/google", body.dump(), left);
    if (!answer.reached) return finish(connection, std::nullopt, "");
    if (answer.status < 200 || answer.status > 299)
      return finish(connection, std::nullopt, page_answer(oauth_service_refused_page()));
    nlohmann::json session = nlohmann::json::parse(answer.body, nullptr, /*allow_exceptions=*/false);
    if (session.is_discarded()) return finish(connection, std::nullopt, "");
    finish(connection, std::move(session), page_answer(oauth_success_page()));
  }

  // A request that is not the callback: answered (or closed), counted, and the listener waits on.
  void stray(const Held& connection, std::string answer) {
    if (++strays_ >= kOAuthStrayLimit) end_ = End::strays;
    if (connection) write_and_close(connection, std::move(answer), /*last=*/false);
    accept_next();
  }

  // The callback's end: the wait is over once its answer is written (or the deadline passes).
  void finish(const Held& connection, std::optional<nlohmann::json> answer, std::string page) {
    answer_ = std::move(answer);
    write_and_close(connection, std::move(page), /*last=*/true);
  }

  // Writes all bytes of the answer (none: just closes); failures are ignored.
  void write_and_close(const Held& connection, std::string answer, bool last) {
    auto done = [this, connection, last](const asio::error_code&, std::size_t) {
      asio::error_code ignored;
      connection->socket.close(ignored);
      open_.erase(connection);
      if (last) end_ = End::callback;
      accept_next();
    };
    connection->answer = std::move(answer);
    if (connection->answer.empty()) return done({}, 0);
    asio::async_write(connection->socket, asio::buffer(connection->answer), done);
  }

  asio::io_context& io_;
  tcp::acceptor& acceptor_;
  const std::string& expected_state_;
  const std::string& redirect_uri_;
  const OAuthSettings& settings_;
  Clock::time_point deadline_;
  std::set<Held> open_;
  bool accepting_ = false;
  bool callback_ = false;  // the callback has arrived: nothing else is served
  std::size_t strays_ = 0;
  std::optional<End> end_;
  std::optional<nlohmann::json> answer_;
};

// Keeps a listening socket bound, accepting nothing, until the deadline: once stray requests have ended a
// sign-in, its port stays taken for as long as the browser's redirect could still come.
void hold_until(tcp::acceptor& acceptor, Clock::time_point deadline) {
  asio::error_code ec;
  int fd = acceptor.release(ec);
  if (ec) return;
  std::thread([fd, deadline] {
    std::this_thread::sleep_until(deadline);
    ::close(fd);
  }).detach();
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
  CallbackListener listener(io, acceptor, state, redirect_uri, settings, deadline);
  if (listener.run() == CallbackListener::End::strays) hold_until(acceptor, deadline);
  acceptor.close(ec);
  return std::move(listener.answer());
}

}  // namespace tw::app
