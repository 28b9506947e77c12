// The command channel's host side: reading messages, the origin and sender checks, routing and answers.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "src/shell/app_core.hpp"
#include "src/shell/channel.hpp"

namespace tw::shell {
namespace {

using nlohmann::json;

// Sends hand-built requests through a Channel and checks both the answer and whether the
// application handler was reached. The fixture wires the channel to an echo plug-in, a handler
// that records names and a small permission predicate; send() dispatches one request and returns
// what its responder received. The envelope and origin tests need no channel and call the parsing
// and matching functions directly.
struct Answer {
  bool ok = false;
  json value;
};

// A request whose answer lands in `out`.
CommandRequest request(const AppHandle& app, std::string name, json args, std::shared_ptr<std::optional<Answer>> out,
                       std::string window = "main") {
  // The text is parsed as JSON for refusals too, so an error message must arrive as a quoted JSON
  // string and is compared as one.
  Responder responder([out](bool ok, std::string text) { *out = Answer{ok, json::parse(text)}; });
  return CommandRequest{std::move(name), std::move(args), false, std::move(window), app, std::move(responder)};
}

class EchoPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "echo"; }
  // The command comes without its "plugin:echo|" prefix. Returning false leaves the request
  // unanswered, and the channel then replies "not found", as the shout case shows.
  bool handle(std::string_view command, CommandRequest& r) override {
    if (command != "say") return false;
    r.responder.resolve(r.args);
    return true;
  }
};

constexpr const char* kPage = "twapp://localhost/index.html";

struct ChannelFixture : ::testing::Test {
  AppHandle app = make_detached_app("com.example.test");
  std::vector<std::string> seen;  // commands that reached the handler
  // Declared last so that it is destroyed first: the handler inside it captures this and uses
  // seen.
  std::unique_ptr<Channel> channel;

  void SetUp() override {
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(std::make_unique<EchoPlugin>());
    // The name is recorded before anything is decided, so seen also lists commands that end as
    // unknown or throw. True means answered, false makes the channel reply "not found", and an
    // exception's text becomes the error answer.
    auto handler = [this](CommandRequest& r) {
      seen.push_back(r.name);
      if (r.name == "known") {
        r.responder.resolve(json{{"window", r.window}});
        return true;
      }
      if (r.name == "throws") throw std::runtime_error("body failed");
      return false;
    };
    // The table admits the echo and event commands from "main" on the app's origin only.
    auto allowed = [](const std::string& cmd, const std::string& window, const std::string& page) {
      // plugin:other|x is admitted although no such plug-in is registered, so its request gets
      // past the table and shows the "not found" reply instead of the ACL one.
      return (cmd.rfind("plugin:echo|", 0) == 0 || cmd.rfind("plugin:event|", 0) == 0 || cmd == "plugin:other|x") &&
             window == "main" && is_local_origin(page, "twapp://localhost");
    };
    channel = std::make_unique<Channel>(std::move(plugins), handler, allowed, "twapp://localhost");
  }

  // The trusted flag stands for the outcome of the sender's key check, which is made before
  // dispatch.
  Answer send(const std::string& name, json args = json::object(), bool trusted = true,
              const std::string& page = kPage, const std::string& window = "main") {
    auto out = std::make_shared<std::optional<Answer>>();
    auto r = request(app, name, std::move(args), out, window);
    channel->dispatch(r, trusted, page);
    // The answer is expected by the time dispatch returns. A missing one is reported, and the
    // default Answer lets the test carry on.
    EXPECT_TRUE(out->has_value()) << name << " was not answered";
    return out->value_or(Answer{});
  }
};

TEST_F(ChannelFixture, RoutesAndAnswersWithTheShellTexts) {
  struct Case {
    std::string name;
    bool trusted;
    std::string page;
    std::string window;
    bool ok;
    json value;
  };
  const std::string remote = "https://example.com/index.html";
  // Two refusals are told apart: "not allowed by ACL" when the sender, page or table says no, and
  // "not found" when the request got through but nobody took it. Application commands skip the
  // table, so known works from presentation, while plugin:echo|say from other fails the window
  // check. Names are matched exactly, including case and trailing space.
  const Case cases[] = {
      {"known", true, kPage, "main", true, json{{"window", "main"}}},
      {"known", true, kPage, "presentation", true, json{{"window", "presentation"}}},
      {"unknown_name", true, kPage, "main", false, "Command unknown_name not found"},
      {"Known", true, kPage, "main", false, "Command Known not found"},
      {"known ", true, kPage, "main", false, "Command known  not found"},
      {"throws", true, kPage, "main", false, "body failed"},
      // application commands only from the application's own page
      {"known", true, remote, "main", false, "Command known not allowed by ACL"},
      {"known", true, "twapp://localhost.evil.com/index.html", "main", false, "Command known not allowed by ACL"},
      {"known", true, "", "main", false, "Command known not allowed by ACL"},
      // nothing from a sender without the window's key
      {"known", false, kPage, "main", false, "Command known not allowed by ACL"},
      {"plugin:echo|say", false, kPage, "main", false, "Command plugin:echo|say not allowed by ACL"},
      // plug-in commands go through the table
      {"plugin:echo|say", true, kPage, "main", true, json{{"a", 1}}},
      {"plugin:echo|say", true, kPage, "other", false, "Command plugin:echo|say not allowed by ACL"},
      {"plugin:echo|say", true, remote, "main", false, "Command plugin:echo|say not allowed by ACL"},
      {"plugin:echo|shout", true, kPage, "main", false, "Command plugin:echo|shout not found"},
      {"plugin:other|x", true, kPage, "main", false, "Command plugin:other|x not found"},
      {"plugin:fs|write_file", true, kPage, "main", false, "Command plugin:fs|write_file not allowed by ACL"},
  };
  for (const auto& c : cases) {
    // Every request carries the same arguments; the echo plug-in returns them, which is where the
    // expected {"a":1} comes from.
    Answer a = send(c.name, json{{"a", 1}}, c.trusted, c.page, c.window);
    EXPECT_EQ(a.ok, c.ok) << c.name << " from " << c.page;
    EXPECT_EQ(a.value, c.value) << c.name << " from " << c.page;
  }
  // Refused requests never reached the handler.
  EXPECT_EQ(seen, (std::vector<std::string>{"known", "known", "unknown_name", "Known", "known ", "throws"}));
}

TEST_F(ChannelFixture, EventListenersAreKeptPerWindow) {
  Answer first = send("plugin:event|listen", {{"event", "auth-callback"}, {"target", {{"kind", "Any"}}}, {"handler", 4}});
  // The target is left out here, and the listener is still registered.
  Answer second = send("plugin:event|listen", {{"event", "auth-callback"}, {"handler", 9}});
  ASSERT_TRUE(first.ok);
  ASSERT_TRUE(second.ok);
  // Each registration gets its own id, even for the same event and window, so that one can be
  // removed without the other.
  EXPECT_NE(first.value, second.value);
  // The listeners live in the application core rather than in the channel, so the test can inspect
  // them directly.
  auto& hub = app.core()->events();
  auto listeners = hub.listeners_of("auth-callback");
  ASSERT_EQ(listeners.size(), 2u);
  // Listeners come back in the order they were registered, so the first is the one with handler 4.
  EXPECT_EQ(listeners[0].handler, 4u);
  EXPECT_EQ(listeners[0].window, "main");

  // The id from the first listen is handed back unchanged and removes that listener alone.
  EXPECT_TRUE(send("plugin:event|unlisten", {{"event", "auth-callback"}, {"eventId", first.value}}).ok);
  EXPECT_EQ(hub.listeners_of("auth-callback").size(), 1u);
  // Dropping the window clears its remaining listener without an unlisten call.
  hub.drop_window("main");
  EXPECT_TRUE(hub.listeners_of("auth-callback").empty());

  // In order: no event, no handler, a name with a space and an exclamation mark, a handler given
  // as text, and arguments that are no object.
  for (json bad : {json::object(), json{{"event", "x"}}, json{{"event", "bad name!"}, {"handler", 1}},
                   json{{"event", "x"}, {"handler", "1"}}, json(5)}) {
    EXPECT_FALSE(send("plugin:event|listen", bad).ok) << bad.dump();
  }
  // The table admits every command with the event prefix, so this refusal comes from the unknown
  // command name itself.
  EXPECT_FALSE(send("plugin:event|nothing").ok);
}

TEST(Envelope, ReadsTheInternalsMessage) {
  auto e = parse_envelope(R"({"cmd":"save_project","args":{"args":{"x":1}},"window":"main","key":"k"})");
  ASSERT_TRUE(e);
  EXPECT_EQ(e.value->cmd, "save_project");
  // Only the outer args is unwrapped; the inner one belongs to the command and stays in place.
  EXPECT_EQ(e.value->args, (json{{"args", {{"x", 1}}}}));
  EXPECT_EQ(e.value->window, "main");
  EXPECT_EQ(e.value->key, "k");

  // Arguments may be any value (the dispatcher reports what it needs); missing ones are an empty object.
  auto bare = parse_envelope(R"({"cmd":"c","window":"main","key":"k"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare.value->args, json::object());
  auto number = parse_envelope(R"({"cmd":"c","args":5,"window":"main","key":"k"})");
  ASSERT_TRUE(number);
  EXPECT_EQ(number.value->args, json(5));

  // Unparsable text, a top level that is no object, a cmd of the wrong type and a missing window
  // or key all give the same error text.
  for (const char* bad : {"", "not json", "[]", "\"text\"", R"({"cmd":1,"window":"main","key":"k"})",
                          R"({"cmd":"c","key":"k"})", R"({"cmd":"c","window":"main"})"}) {
    auto r = parse_envelope(bad);
    EXPECT_FALSE(r) << bad;
    EXPECT_EQ(r.error, "invalid command request");
  }
}

TEST(Origin, OnlyTheApplicationsOwnOriginIsLocal) {
  const std::string origin = "twapp://localhost";
  struct Case {
    const char* uri;
    bool local;
  } cases[] = {
      {"twapp://localhost/index.html", true},
      {"twapp://localhost/index.html?present=true", true},
      {"twapp://localhost", true},
      {"twapp://localhost/", true},
      {"twapp://localhost.evil.com/index.html", false},
      {"twapp://localhost:8080/index.html", false},
      {"twapp://other/index.html", false},
      {"http://localhost/index.html", false},
      {"https://example.com/", false},
      {"about:blank", false},
      {"data:text/html,x", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_origin(c.uri, origin), c.local) << c.uri;
  // An empty origin matches nothing, although an empty string is a prefix of every address.
  EXPECT_FALSE(is_local_origin("twapp://localhost/", ""));
}

}  // namespace
}  // namespace tw::shell
