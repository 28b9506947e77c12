// Project files on disk: save, load, delete and write against a temporary home.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include <nlohmann/json.hpp>

#include "src/main/commands.hpp"
#include "src/main/project_commands.hpp"
#include "src/main/storage.hpp"
#include "tests/native/files_test_home.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tw::app::Answer;
using tw::app::CommandId;

// Runs the save, load, delete and write commands through the dispatcher with JSON arguments, so
// argument reading is tested along with the file work. Save and write wrap their fields in an
// "args" record, while load and delete take the path at the top level.
class ProjectFiles : public tw::testing::TempHome {
 protected:
  // Runs a command as the page would send it.
  Answer run(CommandId id, const json& args) { return tw::app::run_command(id, args, false, env_); }
  // A discarded value stands for "no such key": the path member is then left out. Null and the
  // empty string are sent as they are, so a test can tell the three cases apart.
  Answer save(const json& file_path, const json& data) {
    json record = {{"data", data}};
    if (!file_path.is_discarded()) record["filePath"] = file_path;
    return run(CommandId::save_project, {{"args", record}});
  }
  Answer load(const std::string& path) { return run(CommandId::load_project, {{"filePath", path}}); }
  Answer remove(const std::string& path) { return run(CommandId::delete_project, {{"filePath", path}}); }
  Answer write(const std::string& path, const std::string& data, const json& encoding) {
    return run(CommandId::write_file, {{"args", {{"filePath", path}, {"data", data}, {"encoding", encoding}}}});
  }
  // Successful saves answer the path as a JSON string, so an expected path has to be quoted and
  // escaped the same way.
  static std::string quoted(const std::string& text) { return json(text).dump(); }

  tw::app::CommandEnv env_;
};

const char* kProjectText = R"({
  "anchorOverrides": {},
  "boundaries": [],
  "cloudSync": true,
  "manualPositions": {
    "n1": {
      "x": 10.5,
      "y": -3
    }
  },
  "projectName": "Plan",
  "relationships": [],
  "root": {
    "children": [
      {
        "id": "n1",
        "note": "tab\there\nnext \"q\" \\ / \u0001",
        "text": "Привет 🌍"
      }
    ],
    "id": "root",
    "text": "Central Topic"
  },
  "version": 1
})";

// Runs body in a child process that holds no privilege over other users' files (CI runs as root, and root
// may write anything, so a permission refusal is only seen as another user): as root the child becomes
// "nobody" first. Answers what body answered.
std::string as_unprivileged_user(const std::function<std::string()>& body) {
  // The pipe carries the answer back, since the child works on its own copy of memory. A failed
  // EXPECT inside the body would not be counted in the parent, so the body should return text for
  // the parent to check.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    // A process that is not root passes at once. For root the order matters: groups and group id
    // go first, because after setuid the child no longer has the right to change them.
    bool dropped = ::geteuid() != 0 ||
                   (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0);
    std::string out = dropped ? body() : "could not drop privileges";
    (void)!::write(pipe_fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string out;
  char buffer[256];
  // Reads until end of file, which comes once the child has exited, as the parent has already
  // closed its own copy of the write end. Reading precedes waitpid because a child blocked on a
  // full pipe would never exit.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  return out;
}

json project_data() {
  // Members arrive in the page's order; the file holds them sorted.
  return json::parse(R"({"projectName":"Plan","root":{"text":"Central Topic","id":"root","children":[
    {"text":"Привет 🌍","note":"tab\there\nnext \"q\" \\ / \u0001","id":"n1"}]},
    "relationships":[],"boundaries":[],"manualPositions":{"n1":{"y":-3,"x":10.5}},"anchorOverrides":{},
    "cloudSync":true,"version":1})");
}

TEST_F(ProjectFiles, SaveWritesTheProjectFileTextToTheDefaultTarget) {
  // A null path, an empty path and a missing key all mean the default target, named after the
  // project. The second and third rounds also replace the file left by the round before.
  for (const json& path : {json(nullptr), json(""), json(json::value_t::discarded)}) {
    Answer answer = save(path, project_data());
    ASSERT_TRUE(answer.ok) << answer.text;
    fs::path target = workspace() / "Plan.twkm";
    EXPECT_EQ(answer.text, quoted(target.string()));
    EXPECT_EQ(read_bytes(target), kProjectText);
  }
  // Only the target is left in the workspace: no temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(workspace()), fs::directory_iterator()), 1);
}

TEST_F(ProjectFiles, SaveToAGivenPathAnswersItUnchanged) {
  fs::create_directories(home() / "elsewhere");
  // The "./" in the middle shows whether the path is tidied: the answer must repeat it exactly as
  // given.
  std::string given = (home() / "elsewhere" / "./mine.json").string();
  Answer answer = save(given, project_data());
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, quoted(given));
  EXPECT_EQ(read_bytes(given), kProjectText);
  EXPECT_TRUE(fs::is_directory(workspace()));  // made sure of before anything else

  // Replacing keeps the file's permissions and writes exactly the new text.
  ::chmod(given.c_str(), 0640);
  // The data need not be an object: any JSON value can be saved, here to an existing file with
  // changed permissions.
  ASSERT_TRUE(save(given, json::array({1, 2.25, "x"})).ok);
  EXPECT_EQ(read_bytes(given), "[\n  1,\n  2.25,\n  \"x\"\n]");
  EXPECT_EQ(fs::status(given).permissions() & fs::perms::mask, fs::perms(0640));

  // A name at the file system's length limit is written too.
  std::string longest = (home() / "elsewhere" / (std::string(250, 'n') + ".twkm")).string();
  // 250 letters plus ".twkm" make 255 bytes, the most a Linux file system commonly allows for one
  // name. A temporary file named by adding to the target's name would not fit, so saving must not
  // depend on one. One more letter gives error 36.
  EXPECT_EQ(save(longest, json::object()).text, quoted(longest));
  EXPECT_EQ(read_bytes(longest), "{}");
  EXPECT_EQ(save(longest + "x", json::object()).text, "File name too long (os error 36)");

  // No folder is created for a given path; the system's text answers.
  Answer missing = save((home() / "no/such/dir/x.twkm").string(), json::object());
  EXPECT_EQ(missing.text, "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(home() / "no"));
}

TEST_F(ProjectFiles, DefaultFileNamesComeFromTheSanitisedProjectName) {
  struct Case {
    json data;
    std::string file;
  };
  // Forbidden characters are dropped, not replaced: "a/b:c?" becomes "abc". A name that ends up
  // empty stays empty and gives just ".twkm". "Untitled" is used when there is no name of string
  // type: a number, null, a missing member, or data that is not an object.
  const std::vector<Case> cases = {
      {{{"projectName", "a/b:c?"}}, "abc.twkm"},
      {{{"projectName", "<>:\"/\\|?*"}}, ".twkm"},
      {{{"projectName", ""}}, ".twkm"},
      {{{"projectName", " dots. and Ünïcode "}}, " dots. and Ünïcode .twkm"},
      {{{"projectName", 5}}, "Untitled.twkm"},
      {{{"projectName", nullptr}}, "Untitled.twkm"},
      {{{"name", "x"}}, "Untitled.twkm"},
      {json::array({1}), "Untitled.twkm"},
      {nullptr, "Untitled.twkm"},
  };
  for (const Case& c : cases) {
    Answer answer = save(nullptr, c.data);
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, quoted((workspace() / c.file).string())) << c.data;
    // Whatever name was derived, the content is the data as given, with two-space indentation.
    EXPECT_EQ(read_bytes(workspace() / c.file), c.data.dump(2)) << c.data;
  }
  // Tabs, control characters and trailing dots are kept.
  EXPECT_EQ(tw::app::sanitize_project_name("a\tb\x01."), "a\tb\x01.");
}

TEST_F(ProjectFiles, SaveIntoAPlainFileStandingForTheWorkspaceFails) {
  // The workspace is needed even before the target is chosen, so a plain file in its place makes
  // the save fail and must stay untouched.
  write_bytes(workspace(), "in the way");
  Answer answer = save(nullptr, project_data());
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "Not a directory (os error 20)");
  EXPECT_EQ(read_bytes(workspace()), "in the way");
}

TEST_F(ProjectFiles, NumbersKeepTheirKind) {
  // The value of "u" is 2^64 - 1, which fits only an unsigned integer. "big" exceeds 64 bits and
  // is read as a double, so it is written as 1.2345678901234569e+23. "w" keeps its ".0" and so
  // remains a floating-point number when read again.
  json data = json::parse(R"({"i":-42,"u":18446744073709551615,"f":0.1,"e":1e300,"w":3.0,"big":123456789012345678901234})");
  ASSERT_TRUE(save(nullptr, data).ok);
  json back = json::parse(read_bytes(workspace() / "Untitled.twkm"));
  EXPECT_EQ(read_bytes(workspace() / "Untitled.twkm"),
            "{\n  \"big\": 1.2345678901234569e+23,\n  \"e\": 1e+300,\n  \"f\": 0.1,\n  \"i\": -42,\n"
            "  \"u\": 18446744073709551615,\n  \"w\": 3.0\n}");
  EXPECT_EQ(back, data);
}

TEST_F(ProjectFiles, LoadAnswersTheValueAndTheCanonicalPath) {
  fs::create_directories(home() / "a" / "b");
  fs::path file = home() / "a" / "p.twkm";
  // White space around the value is allowed. The members stand out of order on purpose, so the
  // answer shows them sorted at both levels.
  write_bytes(file, " \r\n\t{\"z\":1,\"a\":{\"y\":[],\"b\":null}}\n ");
  fs::create_symlink(file, home() / "link.twkm");
  std::string expected_path = fs::canonical(file).string();
  // A plain path, one with ".." and a symbolic link all lead to the same file, and each answers
  // the one canonical path.
  for (const std::string& given : {file.string(), (home() / "a/b/../p.twkm").string(), (home() / "link.twkm").string()}) {
    Answer answer = load(given);
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "{\"data\":{\"a\":{\"b\":null,\"y\":[]},\"z\":1},\"path\":" + quoted(expected_path) + "}");
  }
  write_bytes(file, "42");
  EXPECT_EQ(load(file.string()).text, "{\"data\":42,\"path\":" + quoted(expected_path) + "}");
}

TEST_F(ProjectFiles, LoadFailuresAnswerTheirTexts) {
  fs::create_directories(home() / "folder.twkm");
  write_bytes(home() / "bom.twkm", "\xEF\xBB\xBF{}");
  write_bytes(home() / "latin1.twkm", "{\"name\":\"caf\xE9\"}");
  write_bytes(home() / "broken.twkm", "{\"a\":1,\n\"b\":}");
  write_bytes(home() / "two.twkm", "{} {}");
  write_bytes(home() / "empty.twkm", "");
  ASSERT_EQ(::mkfifo((home() / "fifo.twkm").c_str(), 0644), 0);

  // A missing file and an empty path give a fixed text of the program's own, not the system's
  // error.
  EXPECT_EQ(load((home() / "missing.twkm").string()).text, "File not found");
  EXPECT_EQ(load("").text, "File not found");
  EXPECT_EQ(load((home() / "bom.twkm").string()).text,
            "syntax error while parsing value - unexpected byte-order mark at line 1 column 1");
  // The encoding is checked before parsing, so this text has no line or column, unlike the syntax
  // errors around it.
  EXPECT_EQ(load((home() / "latin1.twkm").string()).text, "stream did not contain valid UTF-8");
  EXPECT_EQ(load((home() / "broken.twkm").string()).text,
            "syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal at line 2 column 5");
  // A second value after a complete one is refused; its brace is the fourth character.
  EXPECT_EQ(load((home() / "two.twkm").string()).text,
            "syntax error while parsing value - unexpected '{'; expected end of input at line 1 column 4");
  EXPECT_EQ(load((home() / "empty.twkm").string()).text,
            "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 1");
  // A folder does exist, so it gets past the "File not found" answer and fails when it is read.
  EXPECT_EQ(load((home() / "folder.twkm").string()).text, "Is a directory (os error 21)");
  // A FIFO is refused without waiting for a writer.
  EXPECT_EQ(load((home() / "fifo.twkm").string()).text, "Invalid argument (os error 22)");
  for (const char* name : {"bom.twkm", "latin1.twkm", "broken.twkm"}) {
    EXPECT_FALSE(load((home() / name).string()).ok);
  }
}

TEST_F(ProjectFiles, NestingBeyondTheReadersLimitIsAFaultNotACrash) {
  // Nesting this deep would overflow the stack while the answer is written.
  const std::size_t deep = 200000;
  write_bytes(home() / "deep.twkm", "\n  " + std::string(deep, '[') + std::string(deep, ']'));
  EXPECT_EQ(load((home() / "deep.twkm").string()).text, "recursion limit exceeded at line 2 column 10003");
  // Brackets inside strings do not count; the limit itself still loads.
  write_bytes(home() / "strings.twkm", "[\"" + std::string(deep, '[') + "\\\"\"]");
  // The string also contains an escaped quote, which must not be taken for its end by whatever
  // counts the brackets.
  EXPECT_TRUE(load((home() / "strings.twkm").string()).ok);
  std::string limit;
  for (int i = 0; i < 9999; ++i) limit += "{\"a\":";
  // 9999 objects around one array make exactly 10000 levels.
  limit += "[]" + std::string(9999, '}');
  write_bytes(home() / "limit.twkm", limit);
  EXPECT_TRUE(load((home() / "limit.twkm").string()).ok);
}

TEST_F(ProjectFiles, ALongUnterminatedStringIsQuotedShortInTheReaderText) {
  write_bytes(home() / "long.twkm", "{\"a\": \"" + std::string(5000, 'x'));
  Answer answer = load((home() / "long.twkm").string());
  EXPECT_FALSE(answer.ok);
  // The parser's message would quote the unfinished string, so the limit of 200 shows that the
  // 5000 letters are shortened.
  EXPECT_LT(answer.text.size(), 200u) << answer.text;
  EXPECT_NE(answer.text.find("missing closing quote"), std::string::npos) << answer.text;
  // The text before the letters is 7 characters long, so the 5000 letters end in column 5007 and
  // the end of input is reported one further on.
  EXPECT_NE(answer.text.find("at line 1 column 5008"), std::string::npos) << answer.text;
}

TEST_F(ProjectFiles, SavedProjectsLoadBackEqual) {
  Answer saved = save(nullptr, project_data());
  ASSERT_TRUE(saved.ok);
  // The save answers a JSON string, so it has to be parsed to get the bare path.
  Answer loaded = load(json::parse(saved.text).get<std::string>());
  ASSERT_TRUE(loaded.ok) << loaded.text;
  EXPECT_EQ(json::parse(loaded.text)["data"], project_data());
  // Saving to the canonical path that loading answered writes the same file.
  std::string canonical = json::parse(loaded.text)["path"];
  // A given path takes precedence over the project name: the file stays Plan.twkm although the
  // data now says "Other". The old content is replaced, not merged.
  ASSERT_TRUE(save(canonical, {{"projectName", "Other"}}).ok);
  EXPECT_EQ(read_bytes(workspace() / "Plan.twkm"), "{\n  \"projectName\": \"Other\"\n}");
}

TEST_F(ProjectFiles, DeleteRemovesOnlyFilesInsideTheWorkspace) {
  tw::app::ensure_workspace();
  fs::create_directories(workspace() / "sub");
  write_bytes(workspace() / "a.twkm", "{}");
  write_bytes(workspace() / "sub" / "b.twkm", "{}");
  // Removing a file needs write permission on its folder, not on the file itself, so a read-only
  // project can still be deleted.
  write_bytes(workspace() / "ro.twkm", "{}");
  ::chmod((workspace() / "ro.twkm").c_str(), 0444);
  write_bytes(home() / "outside.twkm", "{}");
  // A plain comparison of text prefixes would accept this folder as part of the workspace, so the
  // containment test has to respect whole path components.
  write_bytes(documents() / "Tarnwick MindMaps2" / "c.twkm", "{}");  // a sibling whose name shares the prefix

  EXPECT_EQ(remove((workspace() / "a.twkm").string()).text, "true");
  EXPECT_FALSE(fs::exists(workspace() / "a.twkm"));
  EXPECT_EQ(remove((workspace() / "sub" / "b.twkm").string()).text, "true");
  EXPECT_EQ(remove((workspace() / "ro.twkm").string()).text, "true");
  EXPECT_FALSE(fs::exists(workspace() / "ro.twkm"));

  EXPECT_EQ(remove((home() / "outside.twkm").string()).text, "Access denied");
  // The path begins with the workspace but climbs out of it; the ".." parts have to be resolved
  // before the test.
  EXPECT_EQ(remove((workspace() / ".." / ".." / "outside.twkm").string()).text, "Access denied");
  EXPECT_EQ(remove((documents() / "Tarnwick MindMaps2" / "c.twkm").string()).text, "Access denied");
  EXPECT_TRUE(fs::exists(home() / "outside.twkm"));
  EXPECT_TRUE(fs::exists(documents() / "Tarnwick MindMaps2" / "c.twkm"));

  // A missing file inside the workspace answers the system's text, not "Access denied".
  EXPECT_EQ(remove((workspace() / "gone.twkm").string()).text, "No such file or directory (os error 2)");
  // The workspace counts as inside itself, but folders are not removed, so neither it nor the
  // subfolder below is lost.
  EXPECT_EQ(remove(workspace().string()).text, "Is a directory (os error 21)");
  EXPECT_EQ(remove((workspace() / "sub").string()).text, "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(workspace() / "sub"));
}

TEST_F(ProjectFiles, DeleteThroughALinkRemovesWhatPassedTheContainmentTest) {
  tw::app::ensure_workspace();
  write_bytes(home() / "outside.twkm", "keep");
  write_bytes(workspace() / "real.twkm", "{}");
  fs::create_symlink(home() / "outside.twkm", workspace() / "out-link.twkm");
  fs::create_symlink(workspace() / "real.twkm", workspace() / "in-link.twkm");

  // A link inside the workspace to a file outside is refused and nothing is removed.
  EXPECT_EQ(remove((workspace() / "out-link.twkm").string()).text, "Access denied");
  EXPECT_EQ(read_bytes(home() / "outside.twkm"), "keep");
  EXPECT_TRUE(fs::is_symlink(workspace() / "out-link.twkm"));

  // A link inside to a file inside: the canonical file goes.
  EXPECT_EQ(remove((workspace() / "in-link.twkm").string()).text, "true");
  EXPECT_FALSE(fs::exists(workspace() / "real.twkm"));

  // The workspace itself reached through a link still contains its files.
  fs::create_symlink(workspace(), home() / "ws-link");
  write_bytes(workspace() / "x.twkm", "{}");
  // Both the workspace and the given path are compared in resolved form; comparing the spellings
  // would refuse this one.
  EXPECT_EQ(remove((home() / "ws-link" / "x.twkm").string()).text, "true");
  EXPECT_FALSE(fs::exists(workspace() / "x.twkm"));
}

TEST_F(ProjectFiles, DeleteWithoutAWorkspaceIsAccessDenied) {
  // No workspace is created in this test. With no folder for the path to be inside, the deletion
  // is refused.
  write_bytes(home() / "file.twkm", "{}");
  EXPECT_EQ(remove((home() / "file.twkm").string()).text, "Access denied");
  EXPECT_TRUE(fs::exists(home() / "file.twkm"));
}

TEST_F(ProjectFiles, WriteFileWritesTextOrDecodedBase64) {
  fs::path out = home() / "out.bin";
  // Line endings and UTF-8 text are written byte for byte, without conversion.
  EXPECT_EQ(write(out.string(), "line1\r\nline2 Ü", nullptr).text, "true");
  EXPECT_EQ(read_bytes(out), "line1\r\nline2 Ü");
  EXPECT_EQ(write(out.string(), "AAEC/w==", "base64").text, "true");
  // The length is passed explicitly because the first byte is zero, and a plain C string would end
  // there.
  EXPECT_EQ(read_bytes(out), std::string("\x00\x01\x02\xFF", 4));
  // Only the exact lower-case encoding decodes.
  EXPECT_EQ(write(out.string(), "AAEC/w==", "BASE64").text, "true");
  EXPECT_EQ(read_bytes(out), "AAEC/w==");
  // Without an encoding key at all.
  EXPECT_EQ(run(CommandId::write_file, {{"args", {{"filePath", out.string()}, {"data", "plain"}}}}).text, "true");
  EXPECT_EQ(read_bytes(out), "plain");
}

TEST_F(ProjectFiles, BadBase64WritesNothing) {
  struct Case {
    std::string data;
    std::string error;
  };
  // Each case breaks one rule. "QUI" has clean last bits and lacks only its "="; "QUJDR" leaves a
  // single symbol over, which cannot hold a byte. In "QR==" and "QUJ=" the last symbol has
  // non-zero bits beyond the final byte: R is 010001, of which only the first two bits are used.
  // Symbols are reported by character code, and offsets count from 0.
  const std::vector<Case> cases = {
      {"QUI", "Invalid padding"},          // missing padding
      {"QUJD====", "Invalid padding"},     // surplus padding
      {"QQ=", "Invalid padding"},
      {"QUJDR", "Invalid input length."},
      {"QU JD", "Invalid symbol 32, offset 2."},
      {"QU=D", "Invalid symbol 61, offset 2."},
      {"QR==", "Invalid last symbol 82, offset 1."},
      {"QUJ=", "Invalid last symbol 74, offset 2."},
  };
  fs::path out = home() / "b64.bin";
  // The earlier content shows that decoding is finished before the target is touched.
  write_bytes(out, "old");
  for (const Case& c : cases) {
    Answer answer = write(out.string(), c.data, "base64");
    EXPECT_FALSE(answer.ok) << c.data;
    EXPECT_EQ(answer.text, c.error) << c.data;
    EXPECT_EQ(read_bytes(out), "old");
  }
  // Empty input is valid Base64 for no bytes, so it succeeds and empties the file.
  EXPECT_EQ(write(out.string(), "", "base64").text, "true");
  EXPECT_EQ(read_bytes(out), "");
}

TEST_F(ProjectFiles, WriteFileFailuresAnswerTheSystemText) {
  write_bytes(home() / "plain", "x");
  fs::create_directories(home() / "dir");
  // Missing parent folders are not created; the check after these calls confirms it.
  EXPECT_EQ(write((home() / "missing" / "x.png").string(), "x", nullptr).text, "No such file or directory (os error 2)");
  EXPECT_EQ(write((home() / "plain" / "x.png").string(), "x", nullptr).text, "Not a directory (os error 20)");
  EXPECT_EQ(write((home() / "dir").string(), "x", nullptr).text, "Is a directory (os error 21)");
  EXPECT_EQ(write("", "x", nullptr).text, "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(home() / "missing"));
  EXPECT_TRUE(fs::is_directory(home() / "dir"));
  // Writing through a link replaces the linked file and keeps the link.
  fs::create_symlink(home() / "plain", home() / "link");
  EXPECT_EQ(write((home() / "link").string(), "new", nullptr).text, "true");
  EXPECT_TRUE(fs::is_symlink(home() / "link"));
  EXPECT_EQ(read_bytes(home() / "plain"), "new");
}

// Writes refuse what is not a regular file, without opening it: a FIFO would block until a reader came.
// The test holds a reader open so that a write that wrongly went ahead would finish, not hang.
TEST_F(ProjectFiles, WritesRefuseTargetsThatAreNotRegularFiles) {
  fs::path fifo = home() / "fifo.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Opened non-blocking, because a reader would otherwise wait here for a writer.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(write(fifo.string(), "bytes", nullptr).text, "Invalid argument (os error 22)");
  EXPECT_EQ(save(fifo.string(), json::object()).text, "Invalid argument (os error 22)");
  char buffer[16];
  // Zero means that no writer is connected, and -1 that nothing is waiting; either way no byte was
  // delivered.
  EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);  // nothing came through
  ::close(reader);
  // The FIFO must still be one: putting a new file in its place by renaming would have changed its
  // type.
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

// A file the user may not write is refused with the system's text and left alone; a writable file in a
// folder the user may not write in is rewritten in place. Both run as an unprivileged user.
TEST_F(ProjectFiles, SavesFollowTheFileAndFolderPermissions) {
  fs::path shared = home() / "shared";
  fs::create_directories(shared / "locked");
  ::chmod(home().c_str(), 0755);
  ::chmod(shared.c_str(), 0777);
  // The files are written before the permissions are tightened, since an ordinary user could not
  // create them in the locked folder afterwards.
  write_bytes(shared / "read-only.twkm", "old");
  ::chmod((shared / "read-only.twkm").c_str(), 0444);
  write_bytes(shared / "locked" / "open.twkm", "old");
  ::chmod((shared / "locked" / "open.twkm").c_str(), 0666);
  ::chmod((shared / "locked").c_str(), 0555);

  std::string answers = as_unprivileged_user([&] {
    // The read-only file lies in a folder open to everyone, where renaming a new file over it
    // would succeed, so the file's own permission has to be respected. In the locked folder no
    // temporary file can be made: the existing writable file is rewritten directly, while a new
    // one cannot be created.
    return write((shared / "read-only.twkm").string(), "new", nullptr).text + "|" +
           save((shared / "read-only.twkm").string(), json::object()).text + "|" +
           write((shared / "locked" / "open.twkm").string(), "new", nullptr).text + "|" +
           write((shared / "locked" / "other.twkm").string(), "new", nullptr).text;
  });
  EXPECT_EQ(answers,
            "Permission denied (os error 13)|Permission denied (os error 13)|true|Permission denied (os error 13)");
  EXPECT_EQ(read_bytes(shared / "read-only.twkm"), "old");
  EXPECT_EQ(fs::status(shared / "read-only.twkm").permissions() & fs::perms::mask, fs::perms(0444));
  EXPECT_EQ(read_bytes(shared / "locked" / "open.twkm"), "new");
  // One entry means that neither the refused file nor a temporary one was left in the locked
  // folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(shared / "locked"), fs::directory_iterator()), 1);
  ::chmod((shared / "locked").c_str(), 0755);  // so the temporary home can be removed
}

TEST_F(ProjectFiles, PathsHoldingANulAreRefused) {
  tw::app::ensure_workspace();
  write_bytes(workspace() / "a.twkm", "{}");
  // The explicit length of 5 keeps the zero byte and the text after it. Passed on to the system as
  // a C string, this path would end at the zero byte and act on a.twkm.
  std::string nul_path = (workspace() / "a.twkm").string() + std::string("\0.txt", 5);
  const std::string refused = "file name contained an unexpected NUL byte";
  EXPECT_EQ(write(nul_path, "x", nullptr).text, refused);
  EXPECT_EQ(save(nul_path, json::object()).text, refused);
  EXPECT_EQ(remove(nul_path).text, refused);
  // For loading, such a path simply counts as a file that does not exist.
  EXPECT_EQ(load(nul_path).text, "File not found");
  // The zero byte can also come in through the project name: the clean-up of names leaves it in,
  // and the finished path is then refused.
  EXPECT_EQ(save(nullptr, {{"projectName", std::string("a\0b", 3)}}).text, refused);
  EXPECT_EQ(read_bytes(workspace() / "a.twkm"), "{}");
  EXPECT_EQ(std::distance(fs::directory_iterator(workspace()), fs::directory_iterator()), 1);
}

// A save that fails part-way (here the file-size limit stops the write, as a full disk would) leaves the
// old file byte for byte as it was, and no temporary file behind.
TEST_F(ProjectFiles, AFailedSaveLeavesTheOldFileWhole) {
  tw::app::ensure_workspace();
  fs::path target = workspace() / "Plan.twkm";
  const std::string old_text = "{\n  \"projectName\": \"Plan\"\n}";
  write_bytes(target, old_text);

  json big = project_data();
  // 65536 letters go far beyond the 4096-byte limit set below, while the old text stays well under
  // it.
  big["root"]["note"] = std::string(64 * 1024, 'n');
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process when the limit is exceeded. Ignored, it lets the write
  // fail with error 27 instead.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Answer answer = save(nullptr, big);
  // The direct write runs under the same limit, as it must keep the old file whole too. The limit
  // and the signal handler are restored before any check, so that test output is not cut short.
  Answer written = write(target.string(), std::string(10000, 'w'), nullptr);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "File too large (os error 27)");
  EXPECT_EQ(written.text, "File too large (os error 27)");
  // Compared after both failed attempts, so neither may have truncated or partly replaced the
  // file.
  EXPECT_EQ(read_bytes(target), old_text);
  EXPECT_EQ(std::distance(fs::directory_iterator(workspace()), fs::directory_iterator()), 1);
}

}  // namespace
