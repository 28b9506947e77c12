// The application handle without an event loop, the worker pool, the sized configuration thread, the
// injected script and the plug-ins that need no display.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "src/shell/app_core.hpp"
#include "src/shell/init_script.hpp"
#include "src/shell/plugins/dialog.hpp"
#include "src/shell/plugins/plugins.hpp"
#include "src/shell/thread.hpp"

namespace tw::shell {
namespace {

using nlohmann::json;

// Sets an environment variable for one scope (nullptr: unset).
class EnvVar {
 public:
  // Only the pointer to the name is kept, so it must outlive the guard; string literals do. The
  // previous value is copied into a string before the change, because setenv may invalidate what
  // getenv returned.
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  // Guards on the same variable are destroyed in reverse order, so leaving an inner scope brings
  // back the value the outer one had set.
  ~EnvVar() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  // Empty means the variable was not set at all, which is kept apart from being set to an empty
  // string.
  std::optional<std::string> old_;
};

TEST(DetachedApp, ResolvesTheRoamingFolderAfreshEachCall) {
  // The handle is made before any of the variables below change, so the later results can't come
  // from a folder looked up at construction.
  AppHandle app = make_detached_app("com.example.mindmaps", json{{"updater", {{"pubkey", ""}}}});
  EXPECT_EQ(app.identifier(), "com.example.mindmaps");
  EXPECT_EQ(app.origin(), "twapp://localhost");
  EXPECT_EQ(app.plugin_settings("updater"), (json{{"pubkey", ""}}));
  // A plug-in with no entry in the configuration gets JSON null rather than an error.
  EXPECT_TRUE(app.plugin_settings("dialog").is_null());

  EnvVar home("HOME", "/tmp/h1");
  {
    EnvVar xdg("XDG_CONFIG_HOME", "/tmp/xdg-a");
    EXPECT_EQ(app.roaming_data_dir(), std::filesystem::path("/tmp/xdg-a"));
  }
  {
    // An empty value counts as unset, so the folder comes from HOME plus .config.
    EnvVar xdg("XDG_CONFIG_HOME", "");
    EXPECT_EQ(app.roaming_data_dir(), std::filesystem::path("/tmp/h1/.config"));
  }
  // This guard lasts to the end of the test, so the relative value set below is undone back to
  // unset.
  EnvVar xdg("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(app.roaming_data_dir(), std::filesystem::path("/tmp/h1/.config"));
  {
    EnvVar relative("XDG_CONFIG_HOME", "relative/cfg");  // not absolute: ignored
    EXPECT_EQ(app.roaming_data_dir(), std::filesystem::path("/tmp/h1/.config"));
  }
}

TEST(DetachedApp, WindowsAndMonitorsNeedTheEventLoop) {
  AppHandle app = make_detached_app("com.example.mindmaps");
  EXPECT_FALSE(app.has_window("presentation"));
  // Without a loop these calls return at once with an error text instead of waiting for a main
  // thread that would not pick up the work.
  EXPECT_EQ(app.create_window([] { WindowSpec s; s.label = "presentation"; return s; }()), std::string("the event loop is not running"));
  EXPECT_EQ(app.close_window("presentation"), std::string("the event loop is not running"));
  EXPECT_EQ(app.available_monitors().error, "the event loop is not running");
  EXPECT_EQ(app.primary_monitor().error, "the event loop is not running");
  EXPECT_FALSE(app.run_on_main_thread([] {}));
  EXPECT_TRUE(app.window_labels().empty());
}

TEST(DetachedApp, SpawnRunsTasksOnWorkerThreads) {
  AppHandle app = make_detached_app("com.example.mindmaps");
  std::vector<std::future<std::thread::id>> done;
  for (int i = 0; i < 4; ++i) {
    // A promise can only be moved, so holding it by shared_ptr keeps the lambda copyable. It also
    // keeps the promise alive until the task has run, after this loop iteration has ended.
    auto p = std::make_shared<std::promise<std::thread::id>>();
    done.push_back(p->get_future());
    app.spawn([p] { p->set_value(std::this_thread::get_id()); });
  }
  for (auto& f : done) {
    // The time limit turns a task that is not run into a failure. It has to be an ASSERT, since
    // get() on a future that is not ready would block.
    ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The ids need only differ from the test's own thread; two tasks may share a worker.
    EXPECT_NE(f.get(), std::this_thread::get_id());
  }
}

TEST(SizedThread, RunsTheBodyOnAnEightMebibyteStack) {
  // The new thread writes stack and name through references to these locals, so the checks below
  // rely on run_on_sized_thread returning only after the body has ended.
  std::size_t stack = 0;
  // Linux limits thread names to 16 bytes including the terminator; "build-context" takes 13 plus
  // one.
  char name[16] = {};
  ThreadResult r = run_on_sized_thread("build-context", 8 * 1024 * 1024, [&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
  });
  EXPECT_EQ(r.outcome, ThreadOutcome::finished);
  // A lower bound is used because the size actually given may be larger than the one requested.
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "build-context");
}

TEST(SizedThread, ReportsAFailedBodyAndAThreadThatCannotStart) {
  // An exception can't be allowed to leave the thread, as that would terminate the process; its
  // what() text comes back as the error instead.
  ThreadResult failed = run_on_sized_thread("t", 1 << 20, [] { throw std::runtime_error("bad version text"); });
  EXPECT_EQ(failed.outcome, ThreadOutcome::failed);
  EXPECT_EQ(failed.error, "bad version text");

  // A stack below the system minimum cannot be set: the thread never starts, with the system's text.
  ThreadResult refused = run_on_sized_thread("t", 1, [] { FAIL() << "must not run"; });
  EXPECT_EQ(refused.outcome, ThreadOutcome::could_not_start);
  EXPECT_EQ(refused.error, "Invalid argument (os error 22)");
}

TEST(InitScript, EmbedsTheWindowAsJsonText) {
  std::string s = init_script("ma\"in</script>", "0123abcd");
  // The quote in the label makes the escaping visible: ma"in has to appear as ma\"in, or the
  // string constant would end early and break the script.
  EXPECT_NE(s.find(R"(const LABEL = "ma\"in</script>";)"), std::string::npos);
  EXPECT_NE(s.find(R"(const KEY = "0123abcd";)"), std::string::npos);
  EXPECT_NE(s.find("window.top !== window"), std::string::npos);
  EXPECT_NE(s.find("Object.freeze({ invoke, transformCallback })"), std::string::npos);
}

TEST(DialogOptions, ReadsWhatTheBridgeSends) {
  auto save = dialog_options_from_json(json::parse(R"({"title":"Export Mind Map","defaultPath":"Plan.png",
      "filters":[{"name":"PNG Image","extensions":["png"]},{"name":"SVG Image","extensions":["svg"]}]})"));
  ASSERT_TRUE(save);
  EXPECT_EQ(save.value->title, "Export Mind Map");
  EXPECT_EQ(save.value->default_path, std::string("Plan.png"));
  ASSERT_EQ(save.value->filters.size(), 2u);
  EXPECT_EQ(save.value->filters[0].name, "PNG Image");
  EXPECT_EQ(save.value->filters[0].extensions, std::vector<std::string>{"png"});

  // Unknown keys are ignored, so the extra one does not make the options fail.
  auto open = dialog_options_from_json(json::parse(R"({"title":"Open Mind Map","multiple":false,"unknown":1})"));
  ASSERT_TRUE(open);
  EXPECT_FALSE(open.value->multiple);
  EXPECT_TRUE(dialog_options_from_json(json()).value.has_value());

  // Each input has one wrong shape: a mistyped field, filters that are no array, a filter without
  // extensions, a non-string extension, or a top level that is no object.
  for (const char* bad : {R"({"title":5})", R"({"multiple":"no"})", R"({"filters":{}})",
                          R"({"filters":[{"name":"x"}]})", R"({"filters":[{"name":"x","extensions":[1]}]})", "[]"}) {
    EXPECT_FALSE(dialog_options_from_json(json::parse(bad))) << bad;
  }
}

// An answer as the page would get it: the success flag and the payload parsed back from JSON text.
struct Answer {
  bool ok = false;
  json value;
};

// Calls the plug-in directly, without a Channel, so no permission table is involved. The result
// "unhandled" means handle() returned false; "unanswered" means it returned true but had not used
// the responder by then.
Answer run_plugin(Plugin& p, std::string_view command, json args) {
  // Shared with the responder, so an answer arriving after this function returns would still write
  // to live memory.
  auto out = std::make_shared<std::optional<Answer>>();
  CommandRequest r{"plugin:" + std::string(p.name()) + "|" + std::string(command), std::move(args), false, "main",
                   make_detached_app("com.example.mindmaps"),
                   Responder([out](bool ok, std::string text) { *out = Answer{ok, json::parse(text)}; })};
  bool handled = p.handle(command, r);
  if (!handled) return Answer{false, "unhandled"};
  return out->value_or(Answer{false, "unanswered"});
}

TEST(Plugins, OpenerKeepsToItsUrlScope) {
  std::vector<std::string> asked;
  auto opener = plugins::opener([&](std::string_view url) {
    asked.emplace_back(url);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    return url.rfind("https://", 0) == 0;
  });
  Answer refused = run_plugin(*opener, "open_url", {{"url", "file:///etc/passwd"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Not allowed to open url file:///etc/passwd");
  // The predicate saw the URL exactly as sent, and exactly once.
  EXPECT_EQ(asked, std::vector<std::string>{"file:///etc/passwd"});
  EXPECT_FALSE(run_plugin(*opener, "open_url", {{"url", 5}}).ok);
  EXPECT_EQ(run_plugin(*opener, "open_path", {{"path", "/"}}).value, "unhandled");
}

TEST(Plugins, ThePageUnusedOnesAnswerPlainly) {
  auto fs = plugins::fs();
  EXPECT_EQ(run_plugin(*fs, "read_file", {{"path", "/etc/passwd"}}).value, "forbidden path: /etc/passwd");
  auto store = plugins::store();
  EXPECT_EQ(run_plugin(*store, "get", json::object()).value, "plugin:store|get is not available in this build");

  auto deep = plugins::deep_link();
  // The schemes passed to start() are what is_registered is checked against below: tarnwick is
  // listed and gives true, http is not and gives false.
  deep->start(make_detached_app("x"), json{{"desktop", {{"schemes", {"tarnwick"}}}}});
  Answer current = run_plugin(*deep, "get_current", json::object());
  // Having no link to report is a success with a null value, not an error.
  EXPECT_TRUE(current.ok);
  EXPECT_TRUE(current.value.is_null());
  EXPECT_EQ(run_plugin(*deep, "is_registered", {{"protocol", "tarnwick"}}).value, true);
  EXPECT_EQ(run_plugin(*deep, "is_registered", {{"protocol", "http"}}).value, false);
}

}  // namespace
}  // namespace tw::shell

TEST(DialogOptions, ExtensionPatternsMatchAnyLetterCase) {
  // Each letter becomes a bracket pair with the lower case first, whatever the case of the input,
  // while digits stay as they are: mp4 gives *.[mM][pP]4.
  EXPECT_EQ(tw::shell::extension_pattern("twkm"), "*.[tT][wW][kK][mM]");
  EXPECT_EQ(tw::shell::extension_pattern("JPG"), "*.[jJ][pP][gG]");
  EXPECT_EQ(tw::shell::extension_pattern("mp4"), "*.[mM][pP]4");
}
