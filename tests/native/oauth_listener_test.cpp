// The desktop Google sign-in against a fake browser (a thread that requests the callback) and a fake
// service (a loopback HTTP server that answers the code exchange).
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <future>
#include <thread>

#include <asio.hpp>
#include <nlohmann/json.hpp>

#include "src/main/oauth.hpp"

namespace {

using asio::ip::tcp;
using nlohmann::json;
using namespace std::chrono_literals;

// Answers one request with a fixed status and body, after an optional delay; keeps what it received.
class FakeService {
 public:
  // Port 0 lets the system pick a free port, and the acceptor already listens when the constructor
  // returns, so endpoint() is valid at once and an early connection waits in the queue. The thread
  // captures this, so the object has to stay where it was built.
  FakeService(int status, std::string body, std::chrono::milliseconds delay = 0ms)
      : acceptor_(io_, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {
    thread_ = std::thread([this, status, body = std::move(body), delay] {
      asio::error_code ec;
      tcp::socket socket(io_);
      acceptor_.accept(socket, ec);
      if (ec) return;
      std::string request;
      char buffer[4096];
      // Headers, then as many body bytes as Content-Length names.
      for (;;) {
        // read_some returns whatever has arrived, so the request is gathered across reads and both
        // end tests run again on the whole text so far.
        std::size_t n = socket.read_some(asio::buffer(buffer), ec);
        if (ec) return;
        request.append(buffer, n);
        std::size_t end = request.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        std::size_t at = request.find("Content-Length: ");
        // 16 is the length of "Content-Length: ", and stoul stops at the carriage return. With the
        // blank line at 120 and a length of 80, the request is complete at 120 + 4 + 80 = 204
        // bytes. A request without the header counts as having no body.
        std::size_t length = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
        if (request.size() >= end + 4 + length) break;
      }
      received_ = request;
      // Set after received_, so a thread that reads true here also sees the whole request, and
      // before the delay, so a slow service already counts as contacted while it sleeps.
      contacted_ = true;
      std::this_thread::sleep_for(delay);
      std::string answer = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      // The sign-in may have given up during the delay. The error goes into ec because an
      // exception leaving this thread would end the whole test program.
      asio::write(socket, asio::buffer(answer), ec);
    });
  }
  ~FakeService() {
    // A blocking accept does not wake when its socket closes: connect once, so the thread ends.
    if (!contacted_) {
      // The connection completes the accept, and closing it makes the thread's read fail, so the
      // thread returns with contacted_ still false.
      asio::io_context io;
      tcp::socket wake(io);
      asio::error_code ec;
      wake.connect(acceptor_.local_endpoint(), ec);
      wake.close(ec);
    }
    // The thread uses the members, so it must end before they are destroyed. This also waits out a
    // delay that is still running.
    if (thread_.joinable()) thread_.join();
  }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }
  bool contacted() const { return contacted_; }
  // The JSON body of the exchange.
  json body() const { return json::parse(received_.substr(received_.find("\r\n\r\n") + 4)); }
  // Read this, or body(), after the service has been contacted: the string itself has no lock, and
  // body() needs the blank line that ends the headers.
  const std::string& received() const { return received_; }

 private:
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::string received_;
  std::atomic<bool> contacted_ = false;
};

// Returns the value as it stands in the URL, still percent-encoded. The separator is part of the
// search, so "state" does not match inside a longer key. The key has to be present.
std::string query_value(const std::string& url, const std::string& key) {
  std::size_t at = url.find("&" + key + "=");
  if (at == std::string::npos) at = url.find("?" + key + "=");
  // Skips the separator, the key and the equals sign: for "&state=ab12" that is 5 + 2 = 7
  // characters, landing on the "a". For the last parameter the second find gives npos, and substr
  // clamps the huge count to the end of the URL.
  std::size_t start = at + key.size() + 2;
  return url.substr(start, url.find('&', start) - start);
}

// The browser: connects to the port the authorization URL's redirect names and sends the given pieces
// (the state's placeholder "{state}" replaced), then reads what comes back until the connection closes.
struct FakeBrowser {
  std::vector<std::string> pieces;
  std::string opened_url;
  std::uint16_t port = 0;
  // A promise can be set once, so one FakeBrowser serves one sign-in. An empty page means the
  // connection closed without an answer.
  std::promise<std::string> page;

  void open(const std::string& url) {
    opened_url = url;
    std::string redirect = query_value(url, "redirect_uri");  // http%3A%2F%2F127.0.0.1%3A<port>%2Fcallback
    // Searching from 10 skips the encoded colon after "http", which sits at 4. The next one, at
    // 22, precedes the port, and stoi stops at the "%" that follows the digits.
    std::size_t colon = redirect.find("%3A", 10);
    port = static_cast<std::uint16_t>(std::stoi(redirect.substr(colon + 3)));
    std::string state = query_value(url, "state");
    // Runs apart so that open_url returns to the sign-in at once. The thread is detached and uses
    // this object, so a test waits on page before the browser goes out of scope.
    std::thread([this, state] {
      asio::io_context io;
      tcp::socket socket(io);
      asio::error_code ec;
      socket.connect({asio::ip::make_address_v4("127.0.0.1"), port}, ec);
      // A failed connect or write ends the sending, but the code below still sets page, so a test
      // waiting on it gets an empty string instead of hanging.
      for (std::size_t i = 0; i < pieces.size() && !ec; ++i) {
        std::string piece = pieces[i];
        // 7 is the length of "{state}". The state is hexadecimal, so the form taken from the URL
        // can go back unchanged.
        if (std::size_t at = piece.find("{state}"); at != std::string::npos) piece.replace(at, 7, state);
        if (i > 0) std::this_thread::sleep_for(150ms);
        asio::write(socket, asio::buffer(piece), ec);
      }
      std::string answer;
      char buffer[1024];
      for (;;) {
        std::size_t n = socket.read_some(asio::buffer(buffer), ec);
        if (ec) break;
        answer.append(buffer, n);
      }
      page.set_value(answer);
    }).detach();
  }
};

tw::app::OAuthSettings settings_for(const std::string& endpoint, FakeBrowser* browser) {
  tw::app::OAuthSettings settings;
  settings.client_id = "cid";
  settings.service_endpoint = endpoint;
  settings.platform_id = "desk";
  // Port 0 gives each sign-in a free port, so tests do not collide on the fixed one; the browser
  // side learns the real port from the redirect in the URL.
  settings.port = 0;
  settings.limit = 5s;
  // The browser is held by pointer and must outlive the sign-in. With nullptr the caller sets
  // open_url itself where the test needs it.
  if (browser) settings.open_url = [browser](const std::string& url) { browser->open(url); };
  return settings;
}

// The tests compare this with the raw bytes received, so an added, renamed or reordered header in
// the listener's answer fails them.
std::string page_answer(const std::string& page) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
         "\r\n\r\n" + page;
}

TEST(OAuthListener, AuthorizationUrlAndStateAreExact) {
  tw::app::OAuthSettings settings;
  settings.client_id = "client.id";
  std::string state = tw::app::random_hex_string(32);
  EXPECT_EQ(tw::app::authorization_url(settings, tw::app::oauth_redirect_uri(tw::app::kOAuthPort), state),
            "https://accounts.google.com/o/oauth2/v2/auth?client_id=client.id"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A48372%2Fcallback&response_type=code&scope=email%20profile"
            "&state=" + state + "&access_type=offline&prompt=select_account");
  // The argument counts characters, not bytes: 32 hexadecimal digits hold 128 bits, so two equal
  // states in a row would point to a broken generator rather than chance.
  EXPECT_EQ(state.size(), 32u);
  EXPECT_EQ(state.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(state, tw::app::random_hex_string(32));
}

TEST(OAuthListener, PagesHaveTheirFixedLengths) {
  EXPECT_EQ(tw::app::oauth_success_page().size(), 210u);
  EXPECT_EQ(tw::app::oauth_state_refused_page().size(), 215u);
  EXPECT_EQ(tw::app::oauth_service_refused_page().size(), 221u);
  EXPECT_EQ(tw::app::oauth_success_page(),
            "<html><body style=\"background:#0a0a0a;color:#ffffff;font-family:sans-serif;display:flex;"
            "justify-content:center;align-items:center;height:100vh;margin:0\"><h2>Signed in! You can close this tab."
            "</h2></body></html>");
}

TEST(OAuthListener, QueryKeysAreExactAndTheFirstCounts) {
  // "Code" differs in case and is passed over; the first "code" decodes %2F to a slash and the
  // plus to a space, and the second one is ignored. The empty pair and the bare "x" must not upset
  // the parsing.
  tw::app::QueryPairs pairs = tw::app::parse_query_pairs("Code=no&state=s%20t&code=a%2Fb+c&code=second&&x");
  EXPECT_EQ(tw::app::find_query_code(pairs), "a/b c");
  EXPECT_EQ(tw::app::find_query_state(pairs), "s t");
  EXPECT_EQ(tw::app::find_query_code(tw::app::parse_query_pairs("CODE=x&state=y")), std::nullopt);
}

TEST(OAuthListener, SignsInWithTheServicesAnswer) {
  FakeService service(200, R"({"user":{"name":"N","id":"u"},"refreshToken":"r","accessToken":"a"})");
  FakeBrowser browser;
  // The code travels encoded here and must reach the service decoded, as "a/b c", which the body
  // check below confirms.
  browser.pieces = {"GET /callback?code=a%2Fb+c&state={state} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"};
  std::optional<json> answer = tw::app::open_oauth_window(settings_for(service.endpoint(), &browser));
  ASSERT_TRUE(answer);
  // Passed on with every object's keys sorted.
  EXPECT_EQ(answer->dump(), R"({"accessToken":"a","refreshToken":"r","user":{"id":"u","name":"N"}})");
  std::string redirect = "http://127.0.0.1:" + std::to_string(browser.port) + "/callback";
  // Both sides are parsed and dumped again, which sorts their keys, so this compares content and
  // not order. The redirect must carry the port actually bound, the same one the browser was sent
  // to.
  EXPECT_EQ(service.body().dump(),
            json::parse(R"({"code":"a/b c","redirectUri":")" + redirect +
                        R"(","platform":"desk","deviceLabel":"desktop"})").dump());
  // The record's own field order, and no header of ours but the content type.
  EXPECT_NE(service.received().find(R"({"code":"a/b c","redirectUri":)"), std::string::npos);
  EXPECT_EQ(service.received().find("Authorization"), std::string::npos);
  // rfind with position 0 can match at the start alone, so this is a prefix test of the request
  // line.
  EXPECT_EQ(service.received().rfind("POST /api/auth/google HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(browser.page.get_future().get(), page_answer(tw::app::oauth_success_page()));
}

TEST(OAuthListener, EveryFailureOfTheRealCallbackAnswersNull) {
  struct Case {
    const char* name;
    std::string request;
    int status;
    std::string body;
    std::string browser_sees;
    bool service_contacted;
  };
  const std::string request_end = " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // Each request carries the right state, which makes it the real callback: it ends the sign-in
  // even when it fails. Without a code there is nothing to exchange, so the service stays
  // uncontacted. An unreadable 200 answer closes the browser's connection with no page, whereas a
  // refusal status gets one.
  const std::vector<Case> cases = {
      {"no code", "GET /callback?state={state}" + request_end, 200, "{}", "", false},
      {"an error in place of the code", "GET /callback?error=access_denied&state={state}" + request_end, 200, "{}",
       "", false},
      {"the service refuses with 401", "GET /callback?code=c&state={state}" + request_end, 401, "{}",
       page_answer(tw::app::oauth_service_refused_page()), true},
      {"the service fails with 500", "GET /callback?code=c&state={state}" + request_end, 500, "oops",
       page_answer(tw::app::oauth_service_refused_page()), true},
      {"the service answers no JSON", "GET /callback?code=c&state={state}" + request_end, 200, "<html>", "", true},
  };
  for (const Case& c : cases) {
    // The service accepts a single connection and the browser's promise is set once, so every case
    // needs a fresh pair.
    FakeService service(c.status, c.body);
    FakeBrowser browser;
    browser.pieces = {c.request};
    auto start = std::chrono::steady_clock::now();
    std::optional<json> answer = tw::app::open_oauth_window(settings_for(service.endpoint(), &browser));
    EXPECT_FALSE(answer) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << c.name << ": ended by the callback, not the limit";
    EXPECT_EQ(browser.page.get_future().get(), c.browser_sees) << c.name;
    EXPECT_EQ(service.contacted(), c.service_contacted) << c.name;
  }
}

// Sends the bytes on a new connection to the port and reads until the listener closes it.
std::string ask(std::uint16_t port, const std::string& bytes) {
  asio::io_context io;
  tcp::socket socket(io);
  asio::error_code ec;
  socket.connect({asio::ip::make_address_v4("127.0.0.1"), port}, ec);
  // A text of its own, so that a listener that has gone away is not mistaken for one that closes
  // without answering, which gives an empty string.
  if (ec) return "connection refused";
  if (!bytes.empty()) asio::write(socket, asio::buffer(bytes), ec);
  // Closes the sending side alone: the listener sees the end of a cut-short request instead of
  // waiting for more, while its answer can still be read.
  socket.shutdown(tcp::socket::shutdown_send, ec);
  std::string answer;
  char buffer[1024];
  while (!ec) {
    std::size_t n = socket.read_some(asio::buffer(buffer), ec);
    // On an error or the end of the stream n is 0, so appending before the loop tests ec adds
    // nothing.
    answer.append(buffer, n);
  }
  return answer;
}

bool port_free(std::uint16_t port) {
  asio::io_context io;
  tcp::acceptor probe(io);
  asio::error_code ec;
  probe.open(tcp::v4(), ec);
  // Lets the bind succeed over finished connections that linger on the port after earlier
  // requests; a socket still listening there makes it fail. The probe closes on return and leaves
  // the port free.
  probe.set_option(tcp::acceptor::reuse_address(true), ec);
  probe.bind({asio::ip::make_address_v4("127.0.0.1"), port}, ec);
  return !ec;
}

// A sign-in running on a thread of its own; the authorization URL it opened gives its port and state.
struct RunningSignIn {
  std::promise<std::string> opened;
  // A future from std::async waits for its task when destroyed. Declared after opened, it is
  // destroyed first, so the sign-in has ended before the promise it sets goes away.
  std::future<std::optional<json>> answer;
  std::uint16_t port = 0;
  std::string state;

  explicit RunningSignIn(tw::app::OAuthSettings settings) {
    settings.open_url = [this](const std::string& url) { opened.set_value(url); };
    // The async policy matters: a deferred task would not start until the answer was asked for,
    // and the next line would wait forever for the URL.
    answer = std::async(std::launch::async, [settings] { return tw::app::open_oauth_window(settings); });
    std::string url = opened.get_future().get();
    std::string redirect = query_value(url, "redirect_uri");
    port = static_cast<std::uint16_t>(std::stoi(redirect.substr(redirect.find("%3A", 10) + 3)));
    state = query_value(url, "state");
  }
  // Valid until the answer is taken with get(), which leaves the future without a state.
  bool waiting() { return answer.wait_for(0ms) == std::future_status::timeout; }
};

// A local process or a web page reaching the port first must not end the sign-in: each stray request gets
// its answer and the listener waits on for the browser's redirect.
TEST(OAuthListener, StrayRequestsLeaveTheListenerWaitingForTheCallback) {
  FakeService service(200, R"({"refreshToken":"r"})");
  tw::app::OAuthSettings settings = settings_for(service.endpoint(), nullptr);
  // Longer than the usual 5 s, so that the time the strays take does not end the sign-in by
  // itself.
  settings.limit = 20s;
  RunningSignIn sign_in(settings);

  // A connection that never sends a request holds nothing up.
  asio::io_context io;
  tcp::socket silent(io);
  silent.connect({asio::ip::make_address_v4("127.0.0.1"), sign_in.port});

  const std::string end = " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string not_found = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
  // A state of the right length that is certain to differ from the real one.
  std::string other_state = std::string(32, 'a') == sign_in.state ? std::string(32, 'b') : std::string(32, 'a');
  std::string upper_state = sign_in.state;
  for (char& c : upper_state) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The shortened and lengthened states have 31 and 33 characters, so a comparison by prefix would
  // be caught. A wrong state beside a code gets the refusal page; a request lacking either one is
  // closed without a page. Keep the list shorter than kOAuthStrayLimit, as that many strays end a
  // sign-in.
  const std::vector<std::pair<std::string, std::string>> strays = {
      {"GET /favicon.ico" + end, not_found},
      {"GET /" + end, not_found},
      {"GET /callback?code=c&state=" + other_state + end, page_answer(tw::app::oauth_state_refused_page())},
      {"GET /callback?code=c&state=" + sign_in.state.substr(1) + end,
       page_answer(tw::app::oauth_state_refused_page())},
      {"GET /callback?code=c&state=" + sign_in.state + "0" + end, page_answer(tw::app::oauth_state_refused_page())},
      {"GET /callback?code=c&State=" + sign_in.state + end, ""},  // no state
      {"GET /callback?code=c" + end, ""},
      {"GET /callback?error=access_denied&state=" + other_state + end, ""},
      {"GET", ""},                          // a request line cut short
      {"\xff\xfe\r\n\r\n", ""},            // not a request
      {"", ""},                             // connected and closed at once
  };
  for (const auto& [request, expected] : strays) {
    EXPECT_EQ(ask(sign_in.port, request), expected) << request;
    EXPECT_TRUE(sign_in.waiting()) << request;
  }
  EXPECT_FALSE(service.contacted());

  EXPECT_EQ(ask(sign_in.port, "GET /callback?code=the-code&state=" + sign_in.state + end),
            page_answer(tw::app::oauth_success_page()));
  std::optional<json> answer = sign_in.answer.get();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->dump(), R"({"refreshToken":"r"})");
  EXPECT_EQ(service.body().value("code", ""), "the-code");
  // After a completed sign-in the port is released at once, unlike after the stray cap, where it
  // is held until the limit.
  EXPECT_TRUE(port_free(sign_in.port));
}

// A flood of stray requests ends the sign-in after the cap, but the port stays held until the limit, so the
// sender cannot take it over for the browser's redirect.
TEST(OAuthListener, TheCapOnStrayRequestsEndsTheSignInAndKeepsThePortToTheLimit) {
  tw::app::OAuthSettings settings = settings_for("http://127.0.0.1:9", nullptr);
  settings.limit = 4s;
  // Taken before the sign-in starts, so the listener's own limit ends slightly later than start +
  // 4 s; the extra 500 ms in the sleep below covers that.
  auto start = std::chrono::steady_clock::now();
  RunningSignIn sign_in(settings);
  // Sends one request fewer than the cap: a cap of 3 would give two here, with the sign-in still
  // waiting, and the single request after the check reaches it.
  for (std::size_t i = 0; i + 1 < tw::app::kOAuthStrayLimit; ++i) ask(sign_in.port, "GET /favicon.ico HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(sign_in.waiting());
  ask(sign_in.port, "GET /favicon.ico HTTP/1.1\r\n\r\n");
  ASSERT_EQ(sign_in.answer.wait_for(2s), std::future_status::ready);
  EXPECT_FALSE(sign_in.answer.get());
  // Staying under 3 s shows that the cap ended the sign-in, and it leaves the 4 s limit still
  // running when the port is probed next.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_FALSE(port_free(sign_in.port));
  // Once the limit has passed, the port is free again.
  std::this_thread::sleep_until(start + settings.limit + 500ms);
  EXPECT_TRUE(port_free(sign_in.port));
}

TEST(OAuthListener, PortTakenAnswersNullWithoutOpeningTheBrowser) {
  asio::io_context io;
  // Binds and listens at once, so the sign-in finds its port occupied.
  tcp::acceptor holder(io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  tw::app::OAuthSettings settings = settings_for("http://127.0.0.1:9", nullptr);
  settings.port = holder.local_endpoint().port();
  bool opened = false;
  settings.open_url = [&](const std::string&) { opened = true; };
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(tw::app::open_oauth_window(settings));
  EXPECT_FALSE(opened);
  // Far below the 5 s limit from settings_for, so the failure is reported immediately and not
  // waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(OAuthListener, TheLimitEndsTheWait) {
  // No browser ever comes: null at the limit.
  tw::app::OAuthSettings settings = settings_for("http://127.0.0.1:9", nullptr);
  settings.limit = 300ms;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(tw::app::open_oauth_window(settings));
  auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound catches a wait that ends early; the upper one leaves room for a slow machine.
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 3s);

  // The limit passes while the service is still answering: the browser's connection closes unanswered.
  FakeService slow(200, "{}", 1500ms);
  FakeBrowser browser;
  browser.pieces = {"GET /callback?code=c&state={state} HTTP/1.1\r\n\r\n"};
  settings = settings_for(slow.endpoint(), &browser);
  // The service has the request and sleeps 1500 ms, so the limit passes about a second before it
  // would answer. Its late write may fail, which it ignores, and its destructor waits for that
  // thread at the end of the test.
  settings.limit = 500ms;
  EXPECT_FALSE(tw::app::open_oauth_window(settings));
  EXPECT_EQ(browser.page.get_future().get(), "");
}

}  // namespace
