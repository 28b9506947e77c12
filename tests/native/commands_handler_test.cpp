// The command handler as the shell calls it: matching, answering through the responder exactly once, and
// the task commands answered from a worker.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include <asio.hpp>

#include "src/main/commands.hpp"
#include "src/main/oauth.hpp"
#include "src/shell/app.hpp"
#include "src/shell/command.hpp"
#include "tests/native/files_test_home.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// What the responder delivered, waited for from any thread.
struct Delivery {
  std::mutex mutex;
  std::condition_variable done;
  int count = 0;
  bool ok = false;
  std::string text;

  bool wait() {
    std::unique_lock lock(mutex);
    return done.wait_for(lock, std::chrono::seconds(5), [this] { return count > 0; });
  }
};

class Handler : public tw::testing::TempHome {
 protected:
  // Sends one request; the delivery is filled in whenever (and from wherever) it is answered.
  bool send(const std::string& name, json args, std::shared_ptr<Delivery> delivery) {
    tw::shell::CommandRequest request;
    request.name = name;
    request.args = std::move(args);
    request.window = "main";
    request.app = app_;
    request.responder = tw::shell::Responder([delivery](bool ok, std::string text) {
      std::lock_guard lock(delivery->mutex);
      ++delivery->count;
      delivery->ok = ok;
      delivery->text = std::move(text);
      delivery->done.notify_all();
    });
    bool handled = tw::app::app_command_handler(request);
    left_unanswered_ = !request.responder.answered();
    return handled;
  }

  // A main-thread command: answered before the handler returns.
  std::pair<bool, std::string> call(const std::string& name, json args = json::object()) {
    auto delivery = std::make_shared<Delivery>();
    EXPECT_TRUE(send(name, std::move(args), delivery)) << name;
    EXPECT_EQ(delivery->count, 1) << name;
    return {delivery->ok, delivery->text};
  }

  tw::shell::AppHandle app_ = tw::shell::make_detached_app("com.example.handler");
  bool left_unanswered_ = false;  // the last request's responder was still unused when the handler returned
};

TEST_F(Handler, NamesThatAreNotCommandsAreLeftUnanswered) {
  for (const char* name : {"Save_project", "save_project ", "list_project", "plugin:fs|read", ""}) {
    auto delivery = std::make_shared<Delivery>();
    EXPECT_FALSE(send(name, json::object(), delivery)) << name;
    EXPECT_TRUE(left_unanswered_) << name;
  }
}

TEST_F(Handler, AnswersAreCompactJsonAndErrorsAreJsonStrings) {
  EXPECT_EQ(call("get_workspace_path"), std::make_pair(true, json(workspace().string()).dump()));
  EXPECT_FALSE(fs::exists(workspace()));
  // Unexpected arguments of list_projects are ignored.
  EXPECT_EQ(call("list_projects", {{"unexpected", 1}}), std::make_pair(true, std::string("[]")));
  EXPECT_EQ(call("delete_project", json::object()),
            std::make_pair(false, json("invalid args `filePath` for command `delete_project`: command "
                                       "delete_project missing required key filePath").dump()));
  EXPECT_EQ(call("load_project", {{"filePath", (home() / "none").string()}}),
            std::make_pair(false, std::string("\"File not found\"")));
}

TEST_F(Handler, CommandsWithNothingToReturnAnswerTrue) {
  fs::path out = home() / "x.svg";
  EXPECT_EQ(call("write_file", {{"args", {{"filePath", out.string()}, {"data", "<svg/>"}}}}),
            std::make_pair(true, std::string("true")));
  EXPECT_EQ(call("save_project", {{"args", {{"filePath", nullptr}, {"data", {{"projectName", "P"}}}}}}).second,
            json((workspace() / "P.twkm").string()).dump());
  EXPECT_EQ(call("delete_project", {{"filePath", (workspace() / "P.twkm").string()}}),
            std::make_pair(true, std::string("true")));
  // The last-project record goes to the roaming folder under the application identifier.
  EXPECT_EQ(call("save_last_project", {{"info", nullptr}}), std::make_pair(true, std::string("true")));
  EXPECT_EQ(read_bytes(home() / ".config" / "com.example.handler" / ".last_project"), "null");
  EXPECT_EQ(call("save_last_project", {{"info", {{"type", "cloud"}, {"id", "c"}}}}).second, "true");
  EXPECT_EQ(call("get_last_project"), std::make_pair(true, std::string(R"({"id":"c","type":"cloud"})")));
}

TEST_F(Handler, TaskCommandsAnswerFromAWorker) {
  // Without an event loop the shell cannot list monitors: the task rejects with the shell's text.
  auto open = std::make_shared<Delivery>();
  EXPECT_TRUE(send("open_presentation_window", json::object(), open));
  ASSERT_TRUE(open->wait());
  EXPECT_FALSE(open->ok);
  EXPECT_EQ(open->text, json("the event loop is not running").dump());

  // Closing a window that does not exist answers null.
  auto close = std::make_shared<Delivery>();
  EXPECT_TRUE(send("close_presentation_window", json::object(), close));
  ASSERT_TRUE(close->wait());
  EXPECT_TRUE(close->ok);
  EXPECT_EQ(close->text, "null");

  // With the sign-in port already held, the sign-in answers null at once, from the worker.
  asio::io_context io;
  asio::ip::tcp::acceptor holder(io);
  asio::error_code ec;
  holder.open(asio::ip::tcp::v4(), ec);
  // As the listener does: a connection of an earlier sign-in on this machine may linger in TIME_WAIT, which
  // would keep a plain bind from holding the port while the listener's own bind succeeds.
  holder.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  holder.bind({asio::ip::make_address_v4("127.0.0.1"), tw::app::kOAuthPort}, ec);
  holder.listen(1, ec);
  auto oauth = std::make_shared<Delivery>();
  EXPECT_TRUE(send("open_oauth_window", json::object(), oauth));
  ASSERT_TRUE(oauth->wait());
  EXPECT_TRUE(oauth->ok);
  EXPECT_EQ(oauth->text, "null");
  EXPECT_EQ(oauth->count, 1);
}

}  // namespace

// The refresh-token commands reach the Secret Service, which may take its D-Bus time-outs or wait on an
// unlock: they answer from a thread apart from the caller's (the main thread), one after another in the
// order the page sent them.
TEST_F(Handler, TokenCommandsAnswerInOrderApartFromTheCaller) {
  // No session bus: the key file keeps the key.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home() / "no-bus").string()).c_str(), 1);
  struct Answered {
    std::string text;
    std::thread::id thread;
  };
  std::mutex mutex;
  std::condition_variable done;
  std::vector<Answered> answers;
  const std::vector<std::pair<std::string, json>> requests = {{"store_refresh_token", {{"token", "first"}}},
                                                              {"get_refresh_token", json::object()},
                                                              {"delete_refresh_token", json::object()},
                                                              {"get_refresh_token", json::object()}};
  for (const auto& [name, args] : requests) {
    tw::shell::CommandRequest request{name, args, false, "main", app_,
                                      tw::shell::Responder([&](bool, std::string text) {
                                        std::lock_guard lock(mutex);
                                        answers.push_back({std::move(text), std::this_thread::get_id()});
                                        done.notify_all();
                                      })};
    EXPECT_TRUE(tw::app::app_command_handler(request));
  }
  std::unique_lock lock(mutex);
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return answers.size() == requests.size(); }));
  const std::vector<std::string> expected = {"true", "\"first\"", "true", "null"};
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i].text, expected[i]) << requests[i].first;
    EXPECT_NE(answers[i].thread, std::this_thread::get_id()) << requests[i].first;
  }
}
