// Known folders and system error texts of the Linux platform layer, and the two storage folders built on them.
#include <gtest/gtest.h>

#include <cerrno>

#include "src/main/project_commands.hpp"
#include "src/main/storage.hpp"
#include "src/platform/known_folders.hpp"
#include "src/platform/system_error.hpp"
#include "tests/native/files_test_home.hpp"

namespace {

namespace fs = std::filesystem;
using tw::testing::TempHome;

// Puts user-dirs.dirs files and environment values in place under home(), then compares the
// folders the platform layer reports with paths built from that same home(). The storage functions
// are checked on top of those lookups: the workspace path is the documents folder plus a fixed
// name, and the app data path is the roaming folder plus an identifier. Order matters within a
// test, because each rewrite of the file or change of XDG_CONFIG_HOME alters what the following
// calls see.
class PlatformFolders : public TempHome {
 protected:
  void write_user_dirs(const std::string& text) { write_bytes(home() / ".config" / "user-dirs.dirs", text); }
};

TEST_F(PlatformFolders, DocumentsFallsBackToHomeDocumentsWithoutUserDirs) {
  EXPECT_EQ(tw::platform::documents_dir(), home() / "Documents");
}

TEST_F(PlatformFolders, DocumentsFollowsTheUserDirsFile) {
  struct Case {
    std::string line;
    fs::path expected;
  };
  // The accepted cases pin the parsing rules: a trailing slash is dropped, \" inside the quotes
  // becomes a plain quote, and the last matching line wins, so Dokumente followed by Later gives
  // Later. The final case shows that the key must match whole, not just as a prefix.
  const std::vector<Case> cases = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", home() / "Papers"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", "/srv/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Quoted\\\" Docs\"\n", home() / "My \"Quoted\" Docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DOCUMENTS_DIR=\"$HOME/Later\"\n", home() / "Later"},
      // Neither $HOME-relative nor absolute, or unquoted: ignored, the fallback stands.
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", home() / "Documents"},
      {"XDG_DOCUMENTS_DIR=$HOME/Unquoted\n", home() / "Documents"},
      {"XDG_DOCUMENTS_DIRX=\"$HOME/Other\"\n", home() / "Documents"},
  };
  for (const Case& c : cases) {
    // Each round replaces the same file, so a result remembered from the previous case would show
    // up as a mismatch here.
    write_user_dirs(c.line);
    EXPECT_EQ(tw::platform::documents_dir(), c.expected) << c.line;
  }
}

TEST_F(PlatformFolders, DocumentsIsReadAfreshAndFollowsXdgConfigHome) {
  write_user_dirs("XDG_DOCUMENTS_DIR=\"$HOME/First\"\n");
  fs::path first = tw::app::workspace_dir();
  write_user_dirs("XDG_DOCUMENTS_DIR=\"$HOME/Second\"\n");
  fs::path second = tw::app::workspace_dir();
  EXPECT_EQ(first, home() / "First" / "Tarnwick MindMaps");
  EXPECT_EQ(second, home() / "Second" / "Tarnwick MindMaps");

  // The user-dirs file is looked up under XDG_CONFIG_HOME.
  set_env("XDG_CONFIG_HOME", (home() / "elsewhere").string());
  // The new config folder holds no user-dirs.dirs yet, so the fallback applies even though the
  // file under .config still names Second.
  EXPECT_EQ(tw::platform::documents_dir(), home() / "Documents");
  write_bytes(home() / "elsewhere" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Third\"\n");
  EXPECT_EQ(tw::platform::documents_dir(), home() / "Third");
}

TEST_F(PlatformFolders, RoamingDataIsXdgConfigHomeElseHomeConfig) {
  EXPECT_EQ(tw::platform::roaming_app_data_dir(), home() / ".config");
  set_env("XDG_CONFIG_HOME", "/opt/cfg/");
  // Paths compare element by element, and "/opt/cfg/" has an extra empty last element, so equality
  // here requires the trailing slash to be stripped.
  EXPECT_EQ(tw::platform::roaming_app_data_dir(), fs::path("/opt/cfg"));
  // A relative value is treated as if the variable were unset.
  set_env("XDG_CONFIG_HOME", "not/absolute");
  EXPECT_EQ(tw::platform::roaming_app_data_dir(), home() / ".config");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(tw::platform::roaming_app_data_dir(), home() / ".config");
  EXPECT_EQ(tw::app::app_data_dir_for(tw::platform::roaming_app_data_dir(), "com.example.app"),
            home() / ".config" / "com.example.app");
  // Without a roaming folder there is no base to append to, so the empty optional is passed on
  // instead of a bare relative path.
  EXPECT_EQ(tw::app::app_data_dir_for(std::nullopt, "com.example.app"), std::nullopt);
}

TEST(PlatformSystemError, TextIsTheSystemMessageWithTheNumber) {
  EXPECT_EQ(tw::platform::system_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(tw::platform::system_error_text(EISDIR), "Is a directory (os error 21)");
  EXPECT_EQ(tw::platform::system_error_text(ENOTDIR), "Not a directory (os error 20)");
}

TEST_F(PlatformFolders, EnsureWorkspaceCreatesMissingParentsButLeavesAnythingInTheWay) {
  write_user_dirs("XDG_DOCUMENTS_DIR=\"$HOME/deep/er/Docs\"\n");
  fs::path workspace = home() / "deep/er/Docs/Tarnwick MindMaps";
  // Asking for the path creates nothing.
  tw::app::Answer path = tw::app::get_workspace_path();
  EXPECT_TRUE(path.ok);
  // The answer's text is serialized JSON, so the expected value is the path with its quotes and
  // escapes, not the raw string.
  EXPECT_EQ(path.text, nlohmann::json(workspace.string()).dump());
  // Checking the topmost missing parent is enough, since nothing below it can exist without it.
  EXPECT_FALSE(fs::exists(home() / "deep"));

  tw::app::ensure_workspace();
  EXPECT_TRUE(fs::is_directory(workspace));

  // A plain file standing at the workspace's path is left alone.
  write_user_dirs("XDG_DOCUMENTS_DIR=\"$HOME/Plain\"\n");
  write_bytes(home() / "Plain" / "Tarnwick MindMaps", "not a folder");
  tw::app::ensure_workspace();
  EXPECT_TRUE(fs::is_regular_file(home() / "Plain" / "Tarnwick MindMaps"));
  EXPECT_EQ(read_bytes(home() / "Plain" / "Tarnwick MindMaps"), "not a folder");

  // A file where a parent folder should be: nothing is created and nothing is reported.
  write_user_dirs("XDG_DOCUMENTS_DIR=\"$HOME/Plain/Tarnwick MindMaps/sub\"\n");
  // The plain file from the previous step now stands where a parent directory is needed. The call
  // must return normally, as an escaping exception would fail the test.
  tw::app::ensure_workspace();
  EXPECT_TRUE(fs::is_regular_file(home() / "Plain" / "Tarnwick MindMaps"));
}

}  // namespace
