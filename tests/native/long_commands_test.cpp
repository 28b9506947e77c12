// Commands that wait long (the sign-in's listener, the update check against a feed) leave the worker pool
// to what the pages need at once: on a pool of two workers with both waiting, a task of the kind that serves
// an asset runs straight away.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <asio.hpp>
#include <nlohmann/json.hpp>

#include "src/main/commands.hpp"
#include "src/main/oauth.hpp"
#include "src/shell/app.hpp"
#include "src/shell/command.hpp"
#include "src/shell/plugins/plugins.hpp"

namespace {

using namespace std::chrono_literals;
using asio::ip::tcp;
using nlohmann::json;

// A feed server that accepts connections and never answers until it is closed.
class SilentFeed {
 public:
  SilentFeed() : acceptor_(io_, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {
    thread_ = std::thread([this] {
      asio::error_code ec;
      acceptor_.accept(held_, ec);
      accepted_.set_value();
    });
  }
  ~SilentFeed() { close(); }
  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/downloads/latest.json";
  }
  bool wait_accepted() { return accepted_future_.wait_for(10s) == std::future_status::ready; }
  void close() {
    if (!thread_.joinable()) return;
    asio::error_code ec;
    tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ec);  // wakes the accept if nothing came
    thread_.join();
    held_.close(ec);
  }

 private:
  asio::io_context io_;
  tcp::acceptor acceptor_;
  tcp::socket held_{io_};
  std::thread thread_;
  std::promise<void> accepted_;
  std::future<void> accepted_future_ = accepted_.get_future();
};

// A request whose answer lands in a future.
struct Request {
  std::promise<std::pair<bool, std::string>> answered;
  std::future<std::pair<bool, std::string>> answer = answered.get_future();
  tw::shell::CommandRequest request;

  Request(std::string name, tw::shell::AppHandle app) {
    request.name = std::move(name);
    request.window = "main";
    request.app = std::move(app);
    request.responder = tw::shell::Responder([this](bool ok, std::string text) { answered.set_value({ok, text}); });
  }
};

TEST(LongCommands, LeaveAPoolOfTwoWorkersFreeForAssets) {
  tw::shell::AppHandle app = tw::shell::make_detached_app("app.test", json::object(), 2);

  // A sign-in waiting for its browser (on a free port, with a short limit so the test ends).
  std::promise<void> listening;
  tw::app::CommandEnv env;
  env.open_oauth_window = [&listening]() {
    tw::app::OAuthSettings settings;
    settings.port = 0;
    settings.limit = 4s;
    settings.open_url = [&listening](const std::string&) { listening.set_value(); };
    std::optional<json> session = tw::app::open_oauth_window(settings);
    return tw::app::Answer::value(session ? *session : json(nullptr));
  };
  Request sign_in("open_oauth_window", app);
  ASSERT_TRUE(tw::app::handle_command(sign_in.request, env));
  ASSERT_EQ(listening.get_future().wait_for(10s), std::future_status::ready);

  // An update check whose feed accepted the connection and says nothing.
  SilentFeed feed;
  std::unique_ptr<tw::shell::Plugin> updater = tw::shell::plugins::updater({});
  updater->start(app, {{"endpoints", {feed.url()}}, {"pubkey", ""}});
  Request check("plugin:updater|check", app);
  ASSERT_TRUE(updater->handle("check", check.request));
  ASSERT_TRUE(feed.wait_accepted());

  // What serving an asset does: a task on the pool. It runs at once.
  std::promise<void> served;
  auto asked = std::chrono::steady_clock::now();
  app.spawn([&served] { served.set_value(); });
  EXPECT_EQ(served.get_future().wait_for(2s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 200ms);

  // Both long commands still answer when their waits end.
  EXPECT_EQ(sign_in.answer.wait_for(0s), std::future_status::timeout);
  feed.close();
  ASSERT_EQ(check.answer.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(check.answer.get().first);
  ASSERT_EQ(sign_in.answer.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(sign_in.answer.get(), std::make_pair(true, std::string("null")));
}

}  // namespace
