// The refresh-token commands against a real Secret Service: gnome-keyring's secrets component on a private
// session bus of its own (dbus-run-session with a bus that activates nothing, so a service answers only
// while the test runs one). Each "start" of the program is a child process running one command, so
// nothing a process keeps in memory carries over.
//
// The program re-executes itself under dbus-run-session; the bus ends with it. It exits 77 (skipped) with
// the reason when the bus or the keyring daemon cannot start on this machine.
#include <gtest/gtest.h>

#include <libsecret/secret.h>
#include <signal.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/main/auth_token.hpp"
#include "src/platform/data_protection.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kIdentifier = "com.tarnwick.mindmapapp";
constexpr const char* kOnPrivateBus = "TW_KEYRING_TEST_BUS";
constexpr const char* kKeyringPassword = "keyring-test-password";
constexpr int kSkipped = 77;

std::string self_path;

fs::path app_data() { return fs::path(std::getenv("XDG_CONFIG_HOME")) / kIdentifier; }

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- one start of the program: `--start store TOKEN` or `--start get`; prints "ok" or "error", then the
// answer's text.
int run_start(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string command = argv[2];
  tw::app::Answer answer = command == "store" && argc == 4 ? tw::app::store_refresh_token(app_data(), argv[3])
                                                           : tw::app::get_refresh_token(app_data());
  std::printf("%s\n%s", answer.ok ? "ok" : "error", answer.text.c_str());
  return 0;
}

// ---- the keyring as another program sees it: the item the program keeps its key under.

const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "com.tarnwick.mindmap.TokenKey",
      SECRET_SCHEMA_NONE,
      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// The key stored in the keyring, or nullopt when there is none.
std::optional<tw::platform::ProtectionKey> keyring_key() {
  GError* error = nullptr;
  gchar* text = secret_password_lookup_sync(key_schema(), nullptr, &error, "application", kIdentifier, nullptr);
  // The daemon may be restarted between lookups: its sessions end with it.
  secret_service_disconnect();
  EXPECT_EQ(error, nullptr) << error->message;
  if (error) g_error_free(error);
  if (!text) return std::nullopt;
  tw::platform::ProtectionKey key{};
  std::size_t length = 0;
  bool decoded = sodium_base642bin(key.data(), key.size(), text, std::strlen(text), nullptr, &length, nullptr,
                                   sodium_base64_VARIANT_ORIGINAL) == 0 && length == key.size();
  secret_password_free(text);
  EXPECT_TRUE(decoded) << "the keyring item is not a base64 key";
  return decoded ? std::optional(key) : std::nullopt;
}

bool name_has_owner(const char* name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  g_object_unref(bus);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned;
}

// Waits up to a minute (a slow machine) for `done`.
template <typename F>
bool wait_for(F done) {
  for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

// gnome-keyring's secrets component, its login keyring created or unlocked with the test password.
class KeyringDaemon {
 public:
  // Empty, or why the daemon could not start.
  std::string start() {
    fs::path runtime = fs::path(std::getenv("HOME")) / "run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    gchar* argv[] = {const_cast<gchar*>("gnome-keyring-daemon"), const_cast<gchar*>("--foreground"),
                     const_cast<gchar*>("--components=secrets"), const_cast<gchar*>("--unlock"), nullptr};
    gchar** envp = g_environ_setenv(g_get_environ(), "XDG_RUNTIME_DIR", runtime.c_str(), TRUE);
    gint in = -1;
    GError* error = nullptr;
    bool spawned = g_spawn_async_with_pipes(nullptr, argv, envp,
                                            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                                            nullptr, &pid_, &in, nullptr, nullptr, &error);
    g_strfreev(envp);
    if (!spawned) {
      std::string why = std::string("gnome-keyring-daemon could not be run: ") + error->message;
      g_error_free(error);
      return why;
    }
    // The password on stdin, then end of input; a daemon that has already exited must not end this program.
    auto old_pipe_handler = std::signal(SIGPIPE, SIG_IGN);
    (void)!::write(in, kKeyringPassword, std::strlen(kKeyringPassword));
    ::close(in);
    std::signal(SIGPIPE, old_pipe_handler);
    bool exited = false;
    bool answering = wait_for([&] {
      exited = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
      return exited || name_has_owner("org.freedesktop.secrets");
    });
    if (exited) {
      pid_ = 0;
      return "gnome-keyring-daemon exited at start";
    }
    EXPECT_TRUE(answering) << "gnome-keyring-daemon runs but does not take the Secret Service's name";
    return {};
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
    EXPECT_TRUE(wait_for([] { return !name_has_owner("org.freedesktop.secrets"); }));
  }

  ~KeyringDaemon() { stop(); }

 private:
  GPid pid_ = 0;
};

struct StartAnswer {
  bool ok = false;
  std::string text;
};

class SecretServiceTokens : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tw-keyring-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home_ / ".cache").c_str(), 1);
  }
  void TearDown() override {
    daemon_.stop();
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  // Skips the test when the daemon cannot start; the caller returns when IsSkipped().
  void start_keyring() {
    std::string why = daemon_.start();
    if (!why.empty()) GTEST_SKIP() << why;
  }

  // Runs one start of the program with one command; `bus` replaces the session bus address when given.
  static StartAnswer start(std::vector<std::string> command, std::optional<std::string> bus = std::nullopt) {
    std::vector<gchar*> argv{self_path.data(), const_cast<gchar*>("--start")};
    for (std::string& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);
    gchar** envp = g_get_environ();
    if (bus) envp = g_environ_setenv(envp, "DBUS_SESSION_BUS_ADDRESS", bus->c_str(), TRUE);
    gchar* out = nullptr;
    gint status = 0;
    GError* error = nullptr;
    bool ran = g_spawn_sync(nullptr, argv.data(), envp, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &status,
                            &error);
    g_strfreev(envp);
    EXPECT_TRUE(ran && g_spawn_check_wait_status(status, nullptr)) << (error ? error->message : "the start failed");
    if (error) g_error_free(error);
    std::string text = out ? out : "";
    g_free(out);
    auto line = text.find('\n');
    if (line == std::string::npos) return {false, text};
    return {text.substr(0, line) == "ok", text.substr(line + 1)};
  }

  // The token a start reads, or "null".
  static std::string read_token(std::optional<std::string> bus = std::nullopt) {
    StartAnswer answer = start({"get"}, bus);
    EXPECT_TRUE(answer.ok) << answer.text;
    nlohmann::json value = nlohmann::json::parse(answer.text, nullptr, false);
    return value.is_string() ? value.get<std::string>() : answer.text;
  }

  static void store_token(const std::string& token, std::optional<std::string> bus = std::nullopt) {
    StartAnswer answer = start({"store", token}, bus);
    EXPECT_TRUE(answer.ok && answer.text == "true") << answer.text;
  }

  fs::path token_file() const { return app_data() / tw::app::kAuthTokenFile; }
  fs::path key_file() const { return home_ / ".local/share" / kIdentifier / "token.key"; }

  // What the token file opens to under `key`.
  std::string opened_with(const tw::platform::ProtectionKey& key) const {
    return tw::platform::open_with_key(read_bytes(token_file()), key).value_or("<does not open>");
  }

  fs::path home_;
  KeyringDaemon daemon_;
};

TEST_F(SecretServiceTokens, KeyIsCreatedInTheKeyringOnFirstUseAndKeptForLaterStarts) {
  start_keyring();
  if (IsSkipped()) return;
  ASSERT_FALSE(keyring_key());

  store_token("first-token");
  std::optional<tw::platform::ProtectionKey> key = keyring_key();
  ASSERT_TRUE(key) << "no key was stored in the keyring";
  EXPECT_FALSE(fs::exists(key_file())) << "the key file was used although the keyring answered";
  EXPECT_EQ(opened_with(*key), "first-token");

  // The next start uses the same key: it opens the token and seals the next one with it.
  EXPECT_EQ(read_token(), "first-token");
  store_token("second-token");
  EXPECT_EQ(keyring_key(), key);
  EXPECT_EQ(opened_with(*key), "second-token");

  // A start while the keyring is away cannot open the token and leaves it as it is for the next start.
  daemon_.stop();
  std::string sealed = read_bytes(token_file());
  EXPECT_EQ(read_token(), "null");
  EXPECT_EQ(read_bytes(token_file()), sealed);
  ASSERT_EQ(daemon_.start(), "");
  EXPECT_EQ(read_token(), "second-token");

  // A sign-in while it is away seals with the key file; that token opens when the keyring answers again,
  // although the keyring holds a key of its own.
  daemon_.stop();
  store_token("away-token");
  EXPECT_TRUE(fs::exists(key_file()));
  ASSERT_EQ(daemon_.start(), "");
  EXPECT_EQ(keyring_key(), key);
  EXPECT_EQ(read_token(), "away-token");
}

// With no Secret Service (no session bus at all, or a bus without the service) the token is sealed with
// the key file and opens through it at the next start; once the keyring answers, it still opens, and the
// next sign-in creates the keyring's key.
class NoSecretServiceAtFirst : public SecretServiceTokens, public ::testing::WithParamInterface<bool> {};

TEST_P(NoSecretServiceAtFirst, TokenSealedWithTheKeyFileOpensOnceTheKeyringAnswers) {
  std::optional<std::string> bus;
  if (!GetParam()) bus = "unix:path=" + (home_ / "no-bus").string();

  store_token("offline-token", bus);
  EXPECT_TRUE(fs::exists(key_file()));
  EXPECT_EQ(read_token(bus), "offline-token");

  start_keyring();
  if (IsSkipped()) return;
  EXPECT_EQ(read_token(), "offline-token");
  ASSERT_FALSE(keyring_key()) << "reading created a key";

  store_token("online-token");
  std::optional<tw::platform::ProtectionKey> key = keyring_key();
  ASSERT_TRUE(key);
  EXPECT_EQ(opened_with(*key), "online-token");
  EXPECT_EQ(read_token(), "online-token");
}

INSTANTIATE_TEST_SUITE_P(Bus, NoSecretServiceAtFirst, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "BusWithoutTheService" : "NoSessionBus"; });

// A session bus of our own that starts no service on demand: the Secret Service answers only while a
// test runs the daemon.
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Runs this program again inside a private session bus; answers only when that cannot be done.
int rerun_on_private_bus(char** argv) {
  gchar* runner = g_find_program_in_path("dbus-run-session");
  if (!runner) {
    std::printf("[  SKIPPED ] dbus-run-session is not installed: no session bus can be started\n");
    return kSkipped;
  }
  gchar* keyring = g_find_program_in_path("gnome-keyring-daemon");
  if (!keyring) {
    std::printf("[  SKIPPED ] gnome-keyring-daemon is not installed: no Secret Service can be started\n");
    return kSkipped;
  }
  g_free(keyring);
  fs::path config = fs::temp_directory_path() / ("tw-keyring-bus-" + std::to_string(::getpid()) + ".conf");
  std::ofstream(config) << kBusConfig;
  std::string config_arg = "--config-file=" + config.string();
  std::vector<char*> args{runner, config_arg.data(), const_cast<char*>("--")};
  for (char** a = argv; *a; ++a) args.push_back(*a);
  args.push_back(nullptr);
  ::setenv(kOnPrivateBus, "1", 1);
  pid_t child = ::fork();
  if (child == 0) {
    ::execv(runner, args.data());
    _exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  fs::remove(config);
  g_free(runner);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    std::printf("[  SKIPPED ] the private session bus could not start\n");
    return kSkipped;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  self_path = fs::canonical("/proc/self/exe").string();
  if (argc >= 2 && std::strcmp(argv[1], "--start") == 0) return run_start(argc, argv);
  if (!std::getenv(kOnPrivateBus)) return rerun_on_private_bus(argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (sodium_init() < 0) return 1;
  int failed = RUN_ALL_TESTS();
  const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
  if (!failed && run.skipped_test_count() > 0) return kSkipped;
  return failed;
}
