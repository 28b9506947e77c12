// The refresh-token commands against a temporary home with no Secret Service: the key file fallback.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "src/main/auth_token.hpp"
#include "src/platform/data_protection.hpp"
#include "tests/native/files_test_home.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tw::app::Answer;

constexpr const char* kIdentifier = "com.tarnwick.mindmapapp";

// Runs each test in a temporary home with the session bus address pointing at a path inside it.
// That address belongs to the whole process, so the old value is saved and put back.
class AuthToken : public tw::testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    // No session bus answers, so no Secret Service either (as on CI), and no real keyring is touched.
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    saved_bus_ = old ? std::optional<std::string>(old) : std::nullopt;
    set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home() / "no-bus").string());
  }
  // A variable that was unset before is removed again, because an empty value is not the same as
  // none.
  void TearDown() override {
    if (saved_bus_) set_env("DBUS_SESSION_BUS_ADDRESS", *saved_bus_);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    TempHome::TearDown();
  }

  fs::path app_data() const { return home() / ".config" / kIdentifier; }
  fs::path token_file() const { return app_data() / ".auth_token"; }
  fs::path key_file() const { return home() / ".local/share" / kIdentifier / "token.key"; }

  // Unpacks the JSON text of an answer. A value that is no string comes back in angle brackets, so
  // null reads as <null> and can't pass for a token.
  static std::string text_of(const Answer& answer) {
    EXPECT_TRUE(answer.ok) << answer.text;
    json value = json::parse(answer.text);
    return value.is_string() ? value.get<std::string>() : "<" + answer.text + ">";
  }
  // The permission bits alone. A file that can't be examined gives 0, which no test here expects.
  static unsigned mode_of(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
  }

  std::optional<std::string> saved_bus_;
};

TEST_F(AuthToken, StoresSealedAndReadsBackByteExact) {
  // Spaces at both ends and a two-byte character show that the token is neither trimmed nor
  // recoded.
  const std::string token = "  r3fresh/tok\xC3\xA9n=  ";
  EXPECT_EQ(tw::app::store_refresh_token(app_data(), token).text, "true");
  std::string bytes = read_bytes(token_file());
  // The first byte tells a sealed file from a plain one, and no part of the token may be readable
  // after it.
  EXPECT_EQ(bytes[0], tw::platform::kSealedMarker);
  EXPECT_EQ(bytes.find("r3fresh"), std::string::npos);
  EXPECT_EQ(mode_of(token_file()), 0600u);
  // The key lies apart from the application-data folder, readable by the user alone.
  EXPECT_EQ(mode_of(key_file()), 0600u);
  EXPECT_EQ(text_of(tw::app::get_refresh_token(app_data())), token);

  // A second store replaces the token instead of adding to it.
  tw::app::store_refresh_token(app_data(), "second");
  EXPECT_EQ(text_of(tw::app::get_refresh_token(app_data())), "second");
}

TEST_F(AuthToken, PlainFileOfAnEarlierVersionIsReadOnceAndSealed) {
  // Written plain and then opened to other readers (0644), so the mode check below shows that
  // reading also narrows it to 0600.
  write_bytes(token_file(), "legacy-token");
  ::chmod(token_file().c_str(), 0644);
  EXPECT_EQ(text_of(tw::app::get_refresh_token(app_data())), "legacy-token");
  std::string bytes = read_bytes(token_file());
  EXPECT_EQ(bytes[0], tw::platform::kSealedMarker);
  EXPECT_EQ(bytes.find("legacy-token"), std::string::npos);
  EXPECT_EQ(mode_of(token_file()), 0600u);
  // This read takes the sealed path, as the first one rewrote the file.
  EXPECT_EQ(text_of(tw::app::get_refresh_token(app_data())), "legacy-token");
}

TEST_F(AuthToken, UnreadableContentAnswersNullAndStays) {
  // A file sealed under this key has the right marker but can't be opened with the user's own key.
  tw::platform::ProtectionKey other{};
  other.fill(7);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"sealed under another user's key", tw::platform::seal_with_key("someone-else", other)},
      {"empty", ""},
      {"neither sealed nor UTF-8", "\xC3\x28 not text"},
      {"a damaged sealed file", std::string(1, tw::platform::kSealedMarker) + "short"},
  };
  // Without this the first case could answer null merely for want of a key.
  tw::app::store_refresh_token(app_data(), "mine");  // this user's key exists
  for (const auto& [name, bytes] : cases) {
    write_bytes(token_file(), bytes);
    Answer answer = tw::app::get_refresh_token(app_data());
    EXPECT_EQ(answer.text, "null") << name;
    // Unreadable content is neither deleted nor sealed anew; the file keeps its exact bytes.
    EXPECT_EQ(read_bytes(token_file()), bytes) << name;
  }
}

TEST_F(AuthToken, MissingFoldersAndDeletion) {
  ASSERT_FALSE(fs::exists(app_data()));
  // With nothing there, reading and deleting both succeed, and the first store creates the
  // folders.
  EXPECT_EQ(tw::app::get_refresh_token(app_data()).text, "null");
  EXPECT_EQ(tw::app::delete_refresh_token(app_data()).text, "true");
  EXPECT_EQ(tw::app::store_refresh_token(app_data(), "t").text, "true");
  EXPECT_TRUE(fs::is_regular_file(token_file()));
  EXPECT_EQ(tw::app::delete_refresh_token(app_data()).text, "true");
  EXPECT_FALSE(fs::exists(token_file()));
  EXPECT_EQ(tw::app::get_refresh_token(app_data()).text, "null");

  // No application-data folder at all: reads answer null, writes say why they failed.
  EXPECT_EQ(tw::app::get_refresh_token(std::nullopt).text, "null");
  EXPECT_FALSE(tw::app::store_refresh_token(std::nullopt, "t").ok);
  EXPECT_FALSE(tw::app::delete_refresh_token(std::nullopt).ok);
}

TEST_F(AuthToken, FailuresToWriteOrRemoveAnswerTheSystemText) {
  // A folder with something in it can't be replaced by a file or removed like one, so both
  // commands fail, even for a root user whom permission bits wouldn't stop.
  fs::create_directories(token_file() / "inside");  // a folder where the file belongs
  Answer stored = tw::app::store_refresh_token(app_data(), "t");
  EXPECT_FALSE(stored.ok);
  // The error number depends on the call that failed, so only the form of the text is checked.
  EXPECT_NE(stored.text.find("(os error "), std::string::npos) << stored.text;
  Answer deleted = tw::app::delete_refresh_token(app_data());
  EXPECT_FALSE(deleted.ok);
  EXPECT_NE(deleted.text.find("(os error "), std::string::npos) << deleted.text;
}

}  // namespace
