// The updater against a feed served on loopback by the test, with a key pair made here: what a good, a
// badly signed, an unsigned-for-this-key, a stale, an unreachable and a cut-off update each end in, and
// that the program file is only ever the old one or the whole new one.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <asio.hpp>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "src/shell/plugins/plugins.hpp"
#include "src/shell/plugins/updater.hpp"

namespace {

namespace files = std::filesystem;
using namespace tw::shell;
using namespace tw::shell::plugins;

// A one-connection-at-a-time HTTP server on 127.0.0.1 answering fixed routes.
class FeedServer {
 public:
  struct Route {
    int status = 200;
    std::string body;
    // The default npos sends the whole body. The Content-Length header gives the full size either
    // way, so a smaller value makes a reply that the client can recognise as incomplete.
    std::size_t cut_at = std::string::npos;  // send only this many bytes of the body, then close
    std::string location = "";               // sent as Location (a redirect)
  };

  // Port 0 lets the system pick a free port, which is read back for url(). The acceptor already
  // listens when the constructor returns, so a request sent before the thread reaches accept()
  // waits in the queue instead of being refused.
  explicit FeedServer(const char* address = "127.0.0.1")
      : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address(address), 0)), address_(address) {
    port_ = acceptor_.local_endpoint().port();
    // Started in the body rather than in the initialiser list: stop_, mutex_ and the maps are
    // declared after thread_, and serve() uses them at once.
    thread_ = std::thread([this] { serve(); });
  }
  ~FeedServer() {
    // The flag must be set before the connection below. The blocked accept() then returns, sees
    // the flag and leaves the loop; in the other order the thread could go back to waiting and the
    // join would hang.
    stop_ = true;
    asio::error_code ec;
    asio::ip::tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ec);  // wakes the accept
    thread_.join();
  }

  std::string url(const std::string& path) const { return "http://" + address_ + ":" + std::to_string(port_) + path; }
  // May be called while the server runs. serve() copies the route under the same lock, so a change
  // takes effect from the next request and never alters a reply being sent.
  void set(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
  }
  void remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    routes_.erase(path);
  }
  // Counts requests for unrouted paths too, since serve() counts before it looks the path up. A
  // path nobody asked for gives 0.
  int requests(const std::string& path) {
    std::lock_guard lock(mutex_);
    return hits_[path];
  }

 private:
  void serve() {
    while (!stop_) {
      asio::ip::tcp::socket socket(io_);
      asio::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec || stop_) continue;
      asio::streambuf buffer;
      // Reads up to the blank line that ends the headers. Only the method and the path are used,
      // and a request body would be ignored.
      asio::read_until(socket, buffer, "\r\n\r\n", ec);
      std::istream head(&buffer);
      std::string method, path;
      head >> method >> path;
      // The answer for a path without a route, so remove() turns a working address into a 404.
      Route route{404, "not found"};
      {
        std::lock_guard lock(mutex_);
        ++hits_[path];
        if (auto it = routes_.find(path); it != routes_.end()) route = it->second;
      }
      // For the cut-off case the body is 200015 bytes and cut_at is 100007: the header announces
      // 200015, and 100007 bytes follow before the connection closes.
      std::string body = route.body.substr(0, route.cut_at);
      std::string reply = "HTTP/1.1 " + std::to_string(route.status) + " X\r\nContent-Length: " +
                          std::to_string(route.body.size()) + "\r\nConnection: close\r\n" +
                          (route.location.empty() ? "" : "Location: " + route.location + "\r\n") + "\r\n" + body;
      asio::write(socket, asio::buffer(reply), ec);
      socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    }
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::string address_;
  unsigned short port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> hits_;
};

std::string base64(const unsigned char* bytes, std::size_t n) {
  // The encoded length includes room for a terminating NUL, which must not stay in the string. A
  // 32-byte public key needs 45 bytes here and ends as 44 characters after the resize.
  std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

struct KeyPair {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  // Each object makes a new random pair, so a second KeyPair signs validly but not for the first
  // one's public key.
  KeyPair() { crypto_sign_keypair(pk, sk); }
  std::string public_key() const { return base64(pk, sizeof pk); }
  std::string sign(const std::string& bytes) const {
    unsigned char sig[crypto_sign_BYTES];
    // The signature is detached: it covers exactly these bytes and is kept apart from them. Its
    // length is always crypto_sign_BYTES, so the length output is passed as null.
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), sk);
    return base64(sig, sizeof sig);
  }
};

// A file that can't be opened gives an empty string, so a missing program shows as a failed
// comparison and not as an exception.
std::string read(const files::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds the feed with a Windows entry beside the Linux one. The Windows entry has an unreachable
// host and a useless signature, so an updater that chose the wrong platform could not pass the
// tests that expect success.
std::string feed(const std::string& version, const std::string& url, const std::string& signature) {
  nlohmann::json f = {{"version", version},
                      {"notes", "Faster maps"},
                      {"pub_date", "2026-12-01T00:00:00Z"},
                      {"platforms",
                       {{"windows-x86_64", {{"url", "https://example.invalid/setup.exe"}, {"signature", "x"}}},
                        {"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
  return f.dump();
}

// Each test gets its own folder, named from the process id and the test name, and a server that
// offers a correctly signed 1.1.0 by default. A test then replaces only the route or key it is
// about. The program lives in bin and downloads in staging, so the contents of bin show whether an
// install has touched it.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // sodium_init() returns 1 when the library is already initialised, as it is from the second
    // test in the same process on, so only a negative value is a failure.
    ASSERT_GE(sodium_init(), 0);
    dir = files::temp_directory_path() / ("tw-updater-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    files::remove_all(dir);
    files::create_directories(dir / "bin");
    program = dir / "bin" / "tarnwick-mindmap";
    std::ofstream(program, std::ios::binary) << old_program;
    files::permissions(program, files::perms::owner_all);
    server.set("/package", {200, new_program});
    server.set("/downloads/latest.json", {200, feed("1.1.0", server.url("/package"), keys.sign(new_program))});
  }
  void TearDown() override { files::remove_all(dir); }

  Updater make(std::string key) {
    UpdaterOptions o;
    // Three answers: false for the running version, true for a newer one, and nothing for text
    // that is no version. The last makes check() fail, while false makes it succeed without an
    // offer.
    o.is_newer = [](std::string_view v) -> std::optional<bool> {
      if (v == "1.0.0") return false;
      if (v == "1.1.0" || v == "2.0.0") return true;
      return std::nullopt;
    };
    o.program = program;
    // Every updater made in one test shares this folder, which is how a later one finds a package
    // that an earlier one downloaded.
    o.staging_dir = dir / "staging";
    return Updater(std::move(o), server.url("/downloads/latest.json"), std::move(key));
  }
  // The program file is the old one, whole, and no temporary file is left beside it.
  void expect_program_untouched() {
    EXPECT_EQ(read(program), old_program);
    EXPECT_EQ(std::distance(files::directory_iterator(dir / "bin"), files::directory_iterator()), 1);
  }

  FeedServer server;
  KeyPair keys;
  files::path dir, program;
  // The literal is split after \x7f because E is a hex digit and would otherwise be read as part
  // of the escape. The two programs differ in length as well, 3015 against 200015 bytes, so a
  // partly written file equals neither.
  const std::string old_program = std::string("\x7f" "ELF old build ") + std::string(3000, 'o');
  const std::string new_program = std::string("\x7f" "ELF new build ") + std::string(200000, 'n');
};

TEST_F(UpdaterTest, AGoodSignatureStagesInTheBackgroundAndInstallsOnlyWhenAsked) {
  Updater updater = make(keys.public_key());
  auto offered = updater.check();
  // There are two levels to test: the result says whether the check worked, and the optional
  // inside it whether a newer version is offered.
  ASSERT_TRUE(offered) << offered.error;
  ASSERT_TRUE(*offered.value);
  EXPECT_EQ((*offered.value)->version, "1.1.0");
  EXPECT_EQ((*offered.value)->notes, "Faster maps");

  // A Status is empty on success and otherwise holds the error text, so nullopt is the good
  // outcome here and for install().
  EXPECT_EQ(updater.download(), std::nullopt);
  expect_program_untouched();  // downloaded and verified, but the program is not replaced yet

  EXPECT_EQ(updater.install(), std::nullopt);
  EXPECT_EQ(read(program), new_program);
  EXPECT_TRUE((files::status(program).permissions() & files::perms::owner_exec) != files::perms::none);
  EXPECT_EQ(std::distance(files::directory_iterator(dir / "bin"), files::directory_iterator()), 1);
  // A successful install uses up the download, so a second call has nothing to work on.
  EXPECT_EQ(updater.install(), "no downloaded update is ready to install");
}

TEST_F(UpdaterTest, ADownloadKeptFromLaterServesTheNextStart) {
  {
    Updater first = make(keys.public_key());
    ASSERT_TRUE(first.check());
    ASSERT_EQ(first.download(), std::nullopt);  // then "Later": the program ends without installing
  }
  // With the route gone, a new request would get a 404, so this download can succeed only from the
  // staging folder. The count of 1 below confirms that no request was even tried.
  server.remove("/package");
  Updater next = make(keys.public_key());
  ASSERT_TRUE(next.check());
  EXPECT_EQ(next.download(), std::nullopt);
  EXPECT_EQ(server.requests("/package"), 1);
  EXPECT_EQ(next.install(), std::nullopt);
  EXPECT_EQ(read(program), new_program);

  // A kept file that was changed since does not pass: it is downloaded again.
  server.set("/package", {200, new_program});
  Updater again = make(keys.public_key());
  ASSERT_TRUE(again.check());
  ASSERT_EQ(again.download(), std::nullopt);
  // Overwritten after download() has accepted it, so install() must verify the staged bytes itself
  // and can't rely on the earlier check.
  std::ofstream(dir / "staging" / "package", std::ios::binary) << "tampered";
  EXPECT_EQ(again.install(), "the update signature does not match the package");
}

TEST_F(UpdaterTest, EveryFailureLeavesTheProgramAsItWas) {
  KeyPair other;
  // The signature is correct for the whole package, so the short transfer is the only thing wrong
  // in this case.
  const std::string cut_feed = feed("1.1.0", server.url("/cut"), keys.sign(new_program));
  server.set("/cut", {200, new_program, new_program.size() / 2});
  struct Case {
    const char* name;
    std::string key;
    std::string feed;  // empty: the default feed
    bool check_fails;
    bool offered;
    std::string download_error;  // part of the error text; empty when download is not reached
  };
  // Bad keys and bad signatures still have an offer, because they come to light in download() and
  // not in check(). The entry without a Linux platform uses 2.0.0, a newer version, so it is the
  // absent platform that makes its check fail.
  const std::vector<Case> cases = {
      {"signed by another key", keys.public_key(), feed("1.1.0", server.url("/package"), other.sign(new_program)),
       false, true, "does not match"},
      {"signature of other bytes", keys.public_key(), feed("1.1.0", server.url("/package"), keys.sign("other")),
       false, true, "does not match"},
      {"malformed signature", keys.public_key(), feed("1.1.0", server.url("/package"), "not base64!"), false, true,
       "signature is malformed"},
      {"empty key", "", "", false, true, "no valid update public key"},
      {"malformed key", "c2hvcnQ=", "", false, true, "no valid update public key"},
      {"cut-off download", keys.public_key(), cut_feed, false, true, "download failed"},
      {"missing package", keys.public_key(), feed("1.1.0", server.url("/nothing"), keys.sign(new_program)), false,
       true, "HTTP status 404"},
      {"version not newer", keys.public_key(), feed("1.0.0", server.url("/package"), keys.sign(new_program)), false,
       false, ""},
      {"not a version", keys.public_key(), feed("soon", server.url("/package"), keys.sign(new_program)), true, false,
       ""},
      {"no linux entry", keys.public_key(), R"({"version":"2.0.0","platforms":{}})", true, false, ""},
      {"not json", keys.public_key(), "<html>", true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A package kept from an earlier case could otherwise serve this one and hide its failure.
    files::remove_all(dir / "staging");
    if (!c.feed.empty()) server.set("/downloads/latest.json", {200, c.feed});
    Updater updater = make(c.key);
    auto offered = updater.check();
    EXPECT_EQ(!offered, c.check_fails) << offered.error;
    if (offered) {
      EXPECT_EQ(offered.value->has_value(), c.offered);
    }
    if (c.offered) {
      Status error = updater.download();
      ASSERT_TRUE(error);
      EXPECT_NE(error->find(c.download_error), std::string::npos) << *error;
    }
    // Must return an error in every case, also where no download was attempted.
    EXPECT_TRUE(updater.install());
    expect_program_untouched();
    // Puts the default feed back for cases that leave theirs empty: "empty key" would otherwise
    // run against the malformed signature of the case before it.
    server.set("/downloads/latest.json", {200, feed("1.1.0", server.url("/package"), keys.sign(new_program))});
  }
}

TEST_F(UpdaterTest, AnUnreachableFeedFailsTheCheck) {
  UpdaterOptions o;
  // Calls every version newer, so the failure can't come from the version comparison.
  o.is_newer = [](std::string_view) { return std::optional<bool>(true); };
  o.program = program;
  o.staging_dir = dir / "staging";
  std::string closed;
  {
    FeedServer gone;  // a port that was just free and is closed again
    closed = gone.url("/downloads/latest.json");
  }
  Updater updater(o, closed, keys.public_key());
  auto offered = updater.check();
  ASSERT_FALSE(offered);
  EXPECT_NE(offered.error.find("download failed"), std::string::npos) << offered.error;
  // Without a successful check there is no offer to download, so this must report an error too.
  EXPECT_TRUE(updater.download());
  expect_program_untouched();
}

TEST(UpdaterUrls, OnlyHttpsOrLoopbackHttp) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://updates.example/downloads/latest.json", true},
      {"http://127.0.0.1:8080/downloads/latest.json", true},
      {"http://localhost/x", true},
      {"http://[::1]:9/x", true},
      {"http://updates.example/x", false},
      {"http://127.0.0.1.example/x", false},
      {"http://127.0.0.1@updates.example/x", false},
      {"file:///etc/passwd", false},
      {"ftp://127.0.0.1/x", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(update_url_allowed(url), allowed) << url;
}

// Takes one connection and keeps its first bytes (a TLS client's hello starts with the byte 0x16).
class FirstBytes {
 public:
  FirstBytes() : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    thread_ = std::thread([this] {
      asio::ip::tcp::socket socket(io_);
      asio::error_code ec;
      acceptor_.accept(socket, ec);
      char buffer[16];
      // One read is enough, as only the first byte matters. When the accept failed, n is 0 and the
      // promise still gets an empty string, so a waiting received() ends without using up its 10
      // s.
      std::size_t n = ec ? 0 : socket.read_some(asio::buffer(buffer), ec);
      received_.set_value(std::string(buffer, n));
    });
  }
  ~FirstBytes() {
    asio::error_code ec;
    asio::ip::tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ec);  // wakes an accept that nothing reached
    thread_.join();
  }
  unsigned short port() const { return acceptor_.local_endpoint().port(); }
  // What the first connection sent ("" when none came within 10 s).
  std::string received() {
    // A promise hands out its future only once, so received() may be called once per object; a
    // second call throws.
    auto future = received_.get_future();
    return future.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? future.get() : "";
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  std::promise<std::string> received_;
};

// Every hop of a redirect is held to the rule of the first address: the feed and the package on loopback
// plain http may send the updater on to https or to loopback, never to plain http elsewhere (127.0.0.2 is
// this machine too, but not an address the rule admits, so the test sees whether it was reached).
TEST_F(UpdaterTest, EveryRedirectHopIsHeldToTheSameRule) {
  FeedServer elsewhere("127.0.0.2");
  // The other server has a valid feed and package, so following the redirect would succeed. Only
  // the address rule can produce the errors expected below.
  elsewhere.set("/downloads/latest.json", {200, feed("1.1.0", server.url("/package"), keys.sign(new_program))});
  elsewhere.set("/package", {200, new_program});

  server.set("/downloads/latest.json", {302, "", std::string::npos, elsewhere.url("/downloads/latest.json")});
  Updater updater = make(keys.public_key());
  auto offered = updater.check();
  ASSERT_FALSE(offered);
  EXPECT_NE(offered.error.find("update URL not allowed: " + elsewhere.url("/downloads/latest.json")),
            std::string::npos) << offered.error;
  // No request arrived, so the hop was refused before it was made and not after its reply was
  // read.
  EXPECT_EQ(elsewhere.requests("/downloads/latest.json"), 0);

  // The package's download, redirected: elsewhere is refused, loopback under another name is followed.
  server.set("/moved", {302, "", std::string::npos, elsewhere.url("/package")});
  server.set("/downloads/latest.json", {200, feed("1.1.0", server.url("/moved"), keys.sign(new_program))});
  // The feed has changed, so a new check is needed for the updater to learn the /moved address.
  ASSERT_TRUE(updater.check());
  Status refused = updater.download();
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("update URL not allowed: " + elsewhere.url("/package")), std::string::npos) << *refused;
  EXPECT_EQ(elsewhere.requests("/package"), 0);
  expect_program_untouched();

  std::string port = server.url("").substr(std::string("http://127.0.0.1:").size());
  server.set("/moved", {302, "", std::string::npos, "http://localhost:" + port + "/package"});
  ASSERT_TRUE(updater.check());
  EXPECT_FALSE(updater.download());
  // The first and only fetch of this path: the refused redirects before it never got as far as a
  // package.
  EXPECT_EQ(server.requests("/package"), 1);

  // To https: the next hop is taken (its server sees a TLS hello), and fails here only for want of a
  // certificate this machine trusts.
  FirstBytes tls;
  server.set("/moved", {302, "", std::string::npos, "https://127.0.0.1:" + std::to_string(tls.port()) + "/package"});
  // The 1.1.0 package is staged by now, and a kept package is used without a request. Offering
  // 2.0.0 makes the updater fetch again, so that it follows the redirect.
  server.set("/downloads/latest.json", {200, feed("2.0.0", server.url("/moved"), keys.sign(new_program))});
  ASSERT_TRUE(updater.check());
  EXPECT_TRUE(updater.download());
  std::string hello = tls.received();
  ASSERT_FALSE(hello.empty());
  EXPECT_EQ(hello[0], '\x16');
}

// The page's commands through the plug-in, answered from the worker pool.
TEST_F(UpdaterTest, ThePluginAnswersTheCheckWithTheOfferedVersion) {
  UpdaterOptions o;
  o.is_newer = [](std::string_view v) { return std::optional<bool>(v == "1.1.0"); };
  o.program = program;
  o.staging_dir = dir / "staging";
  auto plugin = updater(o);
  AppHandle app = make_detached_app("app.test");
  // The feed address and public key come from the plug-in's configuration, so start() has to run
  // before any command is handled.
  plugin->start(app, {{"endpoints", {server.url("/downloads/latest.json")}}, {"pubkey", keys.public_key()}});

  // Turns an answer given on another thread into a return value: the callback fills a promise that
  // belongs to this call, and the future waits for it. The pair holds the success flag and the
  // JSON text. A responder dropped unanswered sends a rejection, so that would show as false and
  // not as a timeout.
  auto run = [&](const std::string& command) {
    std::promise<std::pair<bool, std::string>> answer;
    auto future = answer.get_future();
    CommandRequest request{"plugin:updater|" + command, nlohmann::json::object(), false, "main", app,
                           Responder([&answer](bool ok, std::string text) { answer.set_value({ok, text}); })};
    EXPECT_TRUE(plugin->handle(command, request));
    EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return future.get();
  };
  auto checked = run("check");
  EXPECT_TRUE(checked.first);
  EXPECT_EQ(nlohmann::json::parse(checked.second).value("version", ""), "1.1.0");
  // In spite of its name, this command leaves the program as it is: it ends with the package
  // staged, and the replacement happens in the separate install command.
  EXPECT_EQ(run("download_and_install"), std::make_pair(true, std::string("null")));
  expect_program_untouched();
  EXPECT_EQ(run("install"), std::make_pair(true, std::string("null")));
  EXPECT_EQ(read(program), new_program);
}

}  // namespace
