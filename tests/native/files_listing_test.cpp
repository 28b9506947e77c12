// The project listing, the last-project record and the image data URL against a temporary home.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "src/main/commands.hpp"
#include "src/main/project_commands.hpp"
#include "src/main/storage.hpp"
#include "tests/native/files_test_home.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using tw::app::Answer;
using tw::app::CommandId;
using tw::app::ProjectEntry;

// Gives each test a temporary home plus helpers that fix file times and read the listing back.
// Tests set the times themselves because the listing is ordered by them, and files written in
// quick succession would otherwise have no dependable order.
class Listing : public tw::testing::TempHome {
 protected:
  // Sets a file's (or link's) last-write time to seconds + nanoseconds since 1970.
  static void set_mtime(const fs::path& path, long seconds, long nanoseconds = 0) {
    // The first entry is the access time and the second the modification time; both get the same
    // value. The call works on the path without opening the file, so it also suits a FIFO. A
    // failed ASSERT leaves this helper only, not the test that called it.
    timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }
  json list() {
    // Goes through the command dispatcher with an empty environment, while some tests call
    // list_projects directly; both reach the same listing.
    Answer answer = tw::app::run_command(CommandId::list_projects, json::object(), false, {});
    EXPECT_TRUE(answer.ok);
    return json::parse(answer.text);
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const json& entry : list()) out.push_back(entry["name"]);
    return out;
  }
};

TEST_F(Listing, AMissingWorkspaceIsCreatedAndListsNothing) {
  // The first call finds no workspace and creates it; the second one below lists the folder that
  // now exists but is empty.
  EXPECT_EQ(tw::app::list_projects().text, "[]");
  EXPECT_TRUE(fs::is_directory(workspace()));
  EXPECT_EQ(tw::app::list_projects().text, "[]");
}

TEST_F(Listing, EntriesCarryNamePathTimeAndCloudStateInFieldOrder) {
  tw::app::ensure_workspace();
  write_bytes(workspace() / "a.b.twkm", R"({"cloudProjectId":"p-1","cloudSync":false,"projectName":"x"})");
  // 1700000000 s and 123456700 ns are 1700000000123.4567 ms. Doubles of this size lie about
  // 0.00024 apart, so the nearest one prints as 1700000000123.4568, the figure expected below.
  set_mtime(workspace() / "a.b.twkm", 1700000000, 123456700);
  Answer answer = tw::app::list_projects();
  ASSERT_TRUE(answer.ok);
  // Compares the raw text, because parsing it into json would sort the members and hide their
  // order. The path goes through dump() so that it is quoted and escaped as in the answer.
  EXPECT_EQ(answer.text, "[{\"name\":\"a.b\",\"path\":" + json((workspace() / "a.b.twkm").string()).dump() +
                             ",\"modified\":1700000000123.4568,\"cloudProjectId\":\"p-1\",\"cloudSync\":false}]");
  // The fraction of a millisecond is kept.
  EXPECT_DOUBLE_EQ(list()[0]["modified"].get<double>(), (1700000000.0 + 123456700 / 1e9) * 1000.0);
}

TEST_F(Listing, OnlyFilesWithTheExactExtensionAreListed) {
  tw::app::ensure_workspace();
  // The extension must match in case and stand at the very end. The name ".twkm" is left out too:
  // it is a dot file with no extension.
  for (const char* name : {"a.twkm", "b.TWKM", "c.twkm.bak", "d.json", ".twkm", "f.twkm~", "noext"}) {
    write_bytes(workspace() / name, "{}");
  }
  // The listing does not descend into subfolders.
  write_bytes(workspace() / "sub" / "deep.twkm", "{}");
  EXPECT_EQ(names(), std::vector<std::string>{"a"});
}

TEST_F(Listing, CloudFieldsFallBackWhenFilesDoNotHoldThem) {
  tw::app::ensure_workspace();
  struct Case {
    std::string file, content;
    json id;
    bool sync;
  };
  // An id counts only if it is a string, and the sync flag only if it is a boolean; otherwise they
  // fall back to null and true. Each field falls back by itself: "numid" loses its numeric id but
  // keeps its false flag. A file that does not parse as an object is still listed, with both
  // defaults.
  const std::vector<Case> cases = {
      {"plain", R"({"projectName":"p"})", nullptr, true},
      {"ids", R"({"cloudProjectId":"c9","cloudSync":true})", "c9", true},
      {"numid", R"({"cloudProjectId":7,"cloudSync":false})", nullptr, false},
      {"strsync", R"({"cloudSync":"false"})", nullptr, true},
      {"numsync", R"({"cloudSync":0})", nullptr, true},
      {"nullsync", R"({"cloudSync":null,"cloudProjectId":null})", nullptr, true},
      {"array", R"([{"cloudSync":false}])", nullptr, true},
      {"notjson", "not json", nullptr, true},
      {"latin1", "{\"cloudSync\":false,\"n\":\"\xE9\"}", nullptr, true},
      {"bom", "\xEF\xBB\xBF{\"cloudSync\":false}", nullptr, true},
  };
  // Every entry gets a time one second older than the one before it, so the newest-first listing
  // returns them in the order of the table and can be checked by index.
  long t = 1600000000;
  for (const Case& c : cases) {
    write_bytes(workspace() / (c.file + ".twkm"), c.content);
    set_mtime(workspace() / (c.file + ".twkm"), t--);
  }
  // A folder with the project extension is listed as well, with the default cloud fields.
  fs::create_directories(workspace() / "folder.twkm");
  set_mtime(workspace() / "folder.twkm", t--);
  ASSERT_EQ(::mkfifo((workspace() / "fifo.twkm").c_str(), 0644), 0);  // never opened: the listing cannot hang
  set_mtime(workspace() / "fifo.twkm", t--);
  // Opening a FIFO would wake a writer waiting on it; the watch sees any open.
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The watch starts after the FIFO has been made and dated, so the listing is the only step it
  // observes.
  ASSERT_GE(::inotify_add_watch(watch, (workspace() / "fifo.twkm").c_str(), IN_OPEN), 0);

  json listed = list();
  char event[4096];
  // The watch is non-blocking: with no event waiting, read answers -1 at once instead of hanging
  // the test.
  EXPECT_LT(::read(watch, event, sizeof event), 0) << "the FIFO was opened";
  ::close(watch);
  // The ten table entries plus the folder and the FIFO. An ASSERT, since the loops below index up
  // to this count.
  ASSERT_EQ(listed.size(), cases.size() + 2);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(listed[i]["name"], cases[i].file);
    EXPECT_EQ(listed[i]["cloudProjectId"], cases[i].id) << cases[i].file;
    EXPECT_EQ(listed[i]["cloudSync"], cases[i].sync) << cases[i].file;
  }
  for (std::size_t i : {cases.size(), cases.size() + 1}) {
    EXPECT_EQ(listed[i]["cloudProjectId"], nullptr);
    EXPECT_EQ(listed[i]["cloudSync"], true);
  }
  EXPECT_EQ(listed[cases.size()]["name"], "folder");
  EXPECT_EQ(listed[cases.size() + 1]["name"], "fifo");
}

TEST_F(Listing, NewestFirstAndPathsAsTheWorkspaceIsConfigured) {
  // Documents reached through a link: paths keep the configured spelling, not the canonical one.
  fs::create_directories(home() / "real-docs");
  fs::create_symlink(home() / "real-docs", home() / "docs-link");
  // The user's folder settings must be in place before ensure_workspace, which then makes the
  // workspace below the link. $HOME is written literally and expanded by the reader of the file.
  write_bytes(home() / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/docs-link\"\n");
  fs::path ws = home() / "docs-link" / "Tarnwick MindMaps";
  tw::app::ensure_workspace();
  write_bytes(ws / "old.twkm", "{}");
  write_bytes(ws / "new.twkm", "{}");
  write_bytes(ws / "mid.twkm", "{}");
  write_bytes(ws / "before1970.twkm", "{}");
  set_mtime(ws / "old.twkm", 1000);
  set_mtime(ws / "new.twkm", 3000);
  // One nanosecond past 2000 s still sorts between 1000 s and 3000 s.
  set_mtime(ws / "mid.twkm", 2000, 1);
  set_mtime(ws / "before1970.twkm", -100);
  json listed = list();
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(names(), (std::vector<std::string>{"new", "mid", "old", "before1970"}));
  EXPECT_EQ(listed[0]["path"], (ws / "new.twkm").string());
  // A time before 1970 is reported as 0 instead of a negative number, which still places it last
  // here.
  EXPECT_EQ(listed[3]["modified"], 0.0);
}

TEST_F(Listing, AWorkspaceThatCannotBeListedListsNothing) {
  // A plain file takes the place of the workspace folder, so the folder can be neither made nor
  // read. The answer is an empty list, not an error.
  write_bytes(workspace(), "a plain file");
  EXPECT_EQ(tw::app::list_projects().text, "[]");
}

TEST(ListingOrder, SortIsStableNewestFirst) {
  std::vector<ProjectEntry> entries;
  // More than 20 entries, with runs of equal times, to cover both sizes of list.
  for (int i = 0; i < 45; ++i) entries.push_back({std::string("e").append(std::to_string(i)), "", double(i % 5), {}, true});
  tw::app::sort_projects_by_modified(entries);
  // With times of i % 5, each value is shared by nine entries: e4, e9, e14 up to e44 come first
  // and must keep that order.
  for (std::size_t i = 1; i < entries.size(); ++i) {
    ASSERT_GE(entries[i - 1].modified, entries[i].modified);
    if (entries[i - 1].modified == entries[i].modified) {
      // The numbers are compared as integers, because as text "e14" would sort before "e9".
      EXPECT_LT(std::stoi(entries[i - 1].name.substr(1)), std::stoi(entries[i].name.substr(1)));
    }
  }
}

// Points the application data folder at a path inside the temporary home that does not exist at
// first. Saving goes through the dispatcher, which asks the environment for the folder; reading
// calls the function directly with it.
class LastProject : public tw::testing::TempHome {
 protected:
  std::optional<fs::path> app_data() const { return home() / ".config" / "com.example.test"; }
  Answer save(const json& info) {
    tw::app::CommandEnv env;
    env.app_data_dir = [this] { return app_data(); };
    return tw::app::run_command(CommandId::save_last_project, {{"info", info}}, false, env);
  }
  Answer get() { return tw::app::get_last_project(app_data()); }
};

TEST_F(LastProject, RecordsRoundTripAsCompactSortedJson) {
  EXPECT_EQ(get().text, "null");
  EXPECT_FALSE(fs::exists(*app_data()));  // reading creates nothing

  json local = {{"type", "local"}, {"path", "/home/u/p.twkm"}};
  EXPECT_EQ(save(local).text, "true");
  // The type was given first but the path is written first: members are stored in sorted order,
  // without spaces.
  EXPECT_EQ(read_bytes(*app_data() / ".last_project"), R"({"path":"/home/u/p.twkm","type":"local"})");
  EXPECT_EQ(json::parse(get().text), local);

  EXPECT_EQ(save({{"type", "cloud"}, {"id", "c1"}}).text, "true");
  EXPECT_EQ(read_bytes(*app_data() / ".last_project"), R"({"id":"c1","type":"cloud"})");

  // Saving null writes the text "null" and keeps the file, so afterwards a missing record and a
  // cleared one read the same.
  EXPECT_EQ(save(nullptr).text, "true");
  EXPECT_EQ(read_bytes(*app_data() / ".last_project"), "null");
  EXPECT_EQ(get().text, "null");
}

TEST_F(LastProject, UnreadableRecordsAnswerNull) {
  fs::create_directories(*app_data());
  // Any valid JSON value is handed back, even a bare 3. Plain text, a cut-off object, a leading
  // byte-order mark, a byte that is not UTF-8 and an empty file all read as no record.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"3", "3"}, {"not json", "null"}, {"{\"a\":", "null"}, {"\xEF\xBB\xBF{}", "null"}, {"\"\xE9\"", "null"}, {"", "null"}};
  for (const auto& [content, expected] : cases) {
    write_bytes(*app_data() / ".last_project", content);
    EXPECT_EQ(get().text, expected) << content;
  }
  EXPECT_EQ(tw::app::get_last_project(std::nullopt).text, "null");
}

TEST_F(LastProject, AWriteThatCannotSucceedAnswersTheSystemText) {
  // A plain file named .config blocks the creation of the data folder beneath it.
  write_bytes(home() / ".config", "a file where the folder should be");
  Answer answer = save({{"type", "local"}, {"path", "/x"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "Not a directory (os error 20)");
  // Without a data folder saving is an error, whereas reading answers null.
  EXPECT_FALSE(tw::app::save_last_project(std::nullopt, json::object()).ok);
}

TEST_F(LastProject, SelectImageAnswersADataUrlOrNull) {
  write_bytes(home() / "photo.JPG", "\xFF\xD8\xFF");
  write_bytes(home() / "picture", "abc");
  write_bytes(home() / "icon.tiff", "ab");

  std::string asked_title;
  std::vector<tw::app::FileFilter> asked_filters;
  std::optional<fs::path> choice;
  tw::app::CommandEnv env;
  // Stands in for the file dialog: it notes what it was asked for and returns the current choice.
  // It captures by reference, so select must set the choice before it runs the command.
  env.pick_file = [&](const std::string& title, const std::vector<tw::app::FileFilter>& filters) {
    asked_title = title;
    asked_filters = filters;
    return choice;
  };
  auto select = [&](std::optional<fs::path> chosen) {
    choice = std::move(chosen);
    return tw::app::run_command(CommandId::select_image, json::object(), false, env).text;
  };
  // A cancelled dialog gives null. This call also fills the title and filters checked next, so it
  // must come first.
  EXPECT_EQ(select(std::nullopt), "null");
  EXPECT_EQ(asked_title, "Select Image");
  ASSERT_EQ(asked_filters.size(), 1u);
  EXPECT_EQ(asked_filters[0].name, "Images");
  EXPECT_EQ(asked_filters[0].extensions,
            (std::vector<std::string>{"png", "jpg", "jpeg", "gif", "svg", "webp", "bmp"}));

  // The bytes FF D8 FF encode to "/9j/", and the upper-case extension is still recognised as JPEG.
  EXPECT_EQ(select(home() / "photo.JPG"), "\"data:image/jpeg;base64,/9j/\"");
  EXPECT_EQ(select(home() / "picture"), "\"data:image/png;base64,YWJj\"");
  // An extension outside the known types falls back to PNG, as a missing one does. Two bytes need
  // one padding sign.
  EXPECT_EQ(select(home() / "icon.tiff"), "\"data:image/png;base64,YWI=\"");
  // A chosen file that cannot be found counts as no choice.
  EXPECT_EQ(select(home() / "gone.png"), "null");

  // ".hidden" and "a." have no usable extension, and "\xFF" is not valid UTF-8; all three take the
  // PNG default.
  const std::vector<std::pair<std::string, std::string>> types = {
      {"a.jpeg", "image/jpeg"}, {"a.GIF", "image/gif"}, {"a.svg", "image/svg+xml"}, {"a.Bmp", "image/bmp"},
      {"a.webp", "image/webp"}, {"a.png", "image/png"}, {".hidden", "image/png"}, {"a.", "image/png"},
      {"a.\xFF", "image/png"}};
  for (const auto& [name, type] : types) EXPECT_EQ(tw::app::image_media_type(name), type) << name;
}

}  // namespace
