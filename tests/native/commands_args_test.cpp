// The argument records of write_file and save_project and the dispatcher's reading of every argument:
// the exact reasons the page receives.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/main/args.hpp"
#include "src/main/commands.hpp"
#include "src/main/text.hpp"

namespace {

using nlohmann::json;
using tw::app::read_save_project_args;
using tw::app::read_write_file_args;

TEST(CommandArgs, FoundValuesAreDescribedAsTheReasonsShowThem) {
  // The JSON type decides, not the value: 2.0 stays a floating point and keeps its fraction, while
  // 7 is an integer. Strings are shown quoted and escaped; arrays and objects are named by kind,
  // without their contents.
  const std::vector<std::pair<json, std::string>> cases = {
      {nullptr, "null"},
      {true, "boolean `true`"},
      {7, "integer `7`"},
      {-3, "integer `-3`"},
      {1.5, "floating point `1.5`"},
      {2.0, "floating point `2.0`"},
      {"a\"b\n", "string \"a\\\"b\\n\""},
      {json::array(), "sequence"},
      {json::object(), "map"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(tw::app::describe_found(value), expected) << value;
}

TEST(CommandArgs, WriteFileArgsReadFromObjectsAndArrays) {
  struct Case {
    json value;
    std::string reason;  // empty: reads
  };
  // As an object, unknown keys are ignored, names are case-sensitive (FilePath doesn't count as
  // filePath), and encoding may be absent or null. As an array, the values go by position and all
  // three must be there, even a null encoding. Elements are read in order, so a wrong type is met
  // before a wrong length: in ["/x", "t", 9, 4] the 9 is reported, but with null in its place the
  // fourth element is.
  const std::vector<Case> cases = {
      {{{"filePath", "/x"}, {"data", "t"}}, ""},
      {{{"filePath", "/x"}, {"data", "t"}, {"encoding", nullptr}}, ""},
      {{{"filePath", "/x"}, {"data", "t"}, {"encoding", "BASE64"}, {"name", 1}, {"FilePath", 2}}, ""},
      {{{"data", "t"}}, "missing field `filePath`"},
      {json::object(), "missing field `filePath`"},
      {{{"FilePath", "/x"}, {"data", "t"}}, "missing field `filePath`"},
      {{{"filePath", "/x"}}, "missing field `data`"},
      {{{"filePath", 7}, {"data", "t"}}, "invalid type: integer `7`, expected a string"},
      // Keys are visited in sorted order, so data's fault is met before filePath's.
      {{{"filePath", 7}, {"data", false}}, "invalid type: boolean `false`, expected a string"},
      {{{"filePath", "/x"}, {"data", "t"}, {"encoding", 3}}, "invalid type: integer `3`, expected a string"},
      {{{"filePath", nullptr}, {"data", "t"}}, "invalid type: null, expected a string"},
      {json::array({"/x", "t", nullptr}), ""},
      {json::array({"/x", "t", "base64"}), ""},
      {json::array({"/x", "t"}), "invalid length 2, expected struct WriteFileArgs with 3 elements"},
      {json::array(), "invalid length 0, expected struct WriteFileArgs with 3 elements"},
      {json::array({1}), "invalid type: integer `1`, expected a string"},
      {json::array({"/x", json::object()}), "invalid type: map, expected a string"},
      {json::array({"/x", "t", nullptr, 4}), "invalid length 4, expected fewer elements in array"},
      {json::array({"/x", "t", 9, 4}), "invalid type: integer `9`, expected a string"},
      {"text", "invalid type: string \"text\", expected struct WriteFileArgs"},
      {nullptr, "invalid type: null, expected struct WriteFileArgs"},
      {12.5, "invalid type: floating point `12.5`, expected struct WriteFileArgs"},
  };
  for (const Case& c : cases) {
    auto outcome = read_write_file_args(c.value);
    EXPECT_EQ(outcome.reason, c.reason) << c.value;
    // An outcome holds a record exactly when its reason is empty.
    EXPECT_EQ(outcome.record.has_value(), c.reason.empty()) << c.value;
  }

  // The encoding passes through as written; this reader neither lowers its case nor checks that it
  // is a known one.
  auto plain = read_write_file_args(json{{"filePath", "/x"}, {"data", "t"}, {"encoding", "BASE64"}});
  ASSERT_TRUE(plain.record);
  EXPECT_EQ(plain.record->file_path, "/x");
  EXPECT_EQ(plain.record->data, "t");
  EXPECT_EQ(plain.record->encoding, "BASE64");
  // An encoding left out is nullopt, not an empty text.
  EXPECT_FALSE(read_write_file_args(json{{"filePath", "/x"}, {"data", "t"}}).record->encoding);
}

TEST(CommandArgs, SaveProjectArgsReadFromObjectsAndArrays) {
  struct Case {
    json value;
    std::string reason;
  };
  // Here filePath is the optional one, absent or null, and data takes any JSON value but must be
  // present. The array form needs both places filled: [null] is one element short, while [false]
  // is refused for its type before its length is looked at. A third element is too many, whatever
  // it holds.
  const std::vector<Case> cases = {
      {{{"filePath", "/p.twkm"}, {"data", {{"a", 1}}}}, ""},
      {{{"filePath", nullptr}, {"data", 1}}, ""},
      {{{"data", nullptr}}, ""},
      {{{"filePath", "/p"}}, "missing field `data`"},
      {json::object(), "missing field `data`"},
      {{{"filePath", 7}, {"data", 1}}, "invalid type: integer `7`, expected a string"},
      {{{"filePath", json::array()}, {"data", 1}}, "invalid type: sequence, expected a string"},
      {json::array({nullptr, {{"a", 1}}}), ""},
      {json::array({"/p", nullptr}), ""},
      {json::array(), "invalid length 0, expected struct SaveProjectArgs with 2 elements"},
      {json::array({nullptr}), "invalid length 1, expected struct SaveProjectArgs with 2 elements"},
      {json::array({false}), "invalid type: boolean `false`, expected a string"},
      {json::array({nullptr, 1, 2}), "invalid length 3, expected fewer elements in array"},
      {true, "invalid type: boolean `true`, expected struct SaveProjectArgs"},
      {"x", "invalid type: string \"x\", expected struct SaveProjectArgs"},
  };
  for (const Case& c : cases) {
    auto outcome = read_save_project_args(c.value);
    EXPECT_EQ(outcome.reason, c.reason) << c.value;
    EXPECT_EQ(outcome.record.has_value(), c.reason.empty()) << c.value;
  }
  // A null given for data is a value and is kept as JSON null, so it must not be taken for a
  // missing field. A filePath left out becomes nullopt.
  auto with_null = read_save_project_args(json{{"data", nullptr}});
  ASSERT_TRUE(with_null.record);
  EXPECT_FALSE(with_null.record->file_path);
  EXPECT_TRUE(with_null.record->data.is_null());
}

TEST(CommandArgs, RepeatedKeysAreRefusedAsDuplicates) {
  // A parsed object holds each key once; the entry reader still refuses a key met twice.
  json path = "/x", data = "t", other = "/y";
  using Entries = tw::app::JsonEntries;
  // The entries hold pointers, so the three values have to live through the call. The second
  // filePath is refused although its value is a good string; there is no rule that the first or
  // the last one wins.
  EXPECT_EQ(read_write_file_args(Entries{{"data", &data}, {"filePath", &path}, {"filePath", &other}}).reason,
            "duplicate field `filePath`");
  // The duplicate is met while the entries are read, before the missing filePath and data are
  // noticed.
  EXPECT_EQ(read_write_file_args(Entries{{"encoding", &data}, {"encoding", &data}}).reason,
            "duplicate field `encoding`");
  EXPECT_EQ(read_save_project_args(Entries{{"data", &data}, {"data", &data}}).reason, "duplicate field `data`");
  // Here too the repeated key is reported and not the missing data. Both entries point at the same
  // value, so equal values don't excuse a repeat.
  EXPECT_EQ(read_save_project_args(Entries{{"filePath", &path}, {"filePath", &path}}).reason,
            "duplicate field `filePath`");
}

TEST(CommandDispatch, NamesMatchWholeAndCaseSensitively) {
  const std::vector<std::string> names = {
      "write_file", "save_project", "load_project", "select_image", "list_projects",
      "delete_project", "get_last_project", "save_last_project", "get_refresh_token", "open_oauth_window",
      "get_workspace_path", "store_refresh_token", "delete_refresh_token", "open_presentation_window",
      "close_presentation_window"};
  for (const std::string& name : names) {
    EXPECT_TRUE(tw::app::match_command(name)) << name;
    // One trailing space is enough to miss: names are not trimmed.
    EXPECT_FALSE(tw::app::match_command(name + " ")) << name;
    std::string upper = name;
    // In ASCII a small letter lies 32 above its capital, so 'w' (119) becomes 'W' (87). This holds
    // for the whole list, as each name starts with a small letter.
    upper[0] = static_cast<char>(upper[0] - 32);
    EXPECT_FALSE(tw::app::match_command(upper)) << name;
  }
  // Near misses and strangers: nothing at all, one letter too many, one too few, other capitals, a
  // plugin's name and a name not in the list.
  for (const char* name : {"", "save_projects", "load_projec", "Save_Project", "plugin:dialog|open", "get_config"}) {
    EXPECT_FALSE(tw::app::match_command(name)) << name;
  }
  using tw::app::CommandId;
  // The three window commands are task commands, while select_image is not; the remaining names
  // are not checked here.
  EXPECT_TRUE(tw::app::is_task_command(CommandId::open_oauth_window));
  EXPECT_TRUE(tw::app::is_task_command(CommandId::open_presentation_window));
  EXPECT_TRUE(tw::app::is_task_command(CommandId::close_presentation_window));
  EXPECT_FALSE(tw::app::is_task_command(CommandId::select_image));
}

// Argument errors answered before any body runs (none of these touches a file).
TEST(CommandDispatch, ArgumentErrorsNameTheKeyTheCommandAndTheReason) {
  struct Case {
    std::string command;
    json args;
    // True when the call brought a bytes payload instead of JSON arguments. The last case has the
    // same empty object as the first but gets another reason, because the payload is refused
    // before any key is looked up.
    bool bytes;
    std::string error;
  };
  // Each error names the key, the command and the reason. Keys are case-sensitive, so filepath
  // leaves filePath missing, and an array has no keys, so its "/x" is not taken by position. For
  // write_file and save_project the key named is args, even when the fault lies deeper: a missing
  // filePath inside it appears only in the reason, which comes from the record reader.
  const std::vector<Case> cases = {
      {"delete_project", json::object(), false,
       "invalid args `filePath` for command `delete_project`: command delete_project missing required key filePath"},
      {"load_project", {{"filepath", "/x"}}, false,
       "invalid args `filePath` for command `load_project`: command load_project missing required key filePath"},
      {"load_project", json::array({"/x"}), false,
       "invalid args `filePath` for command `load_project`: command load_project missing required key filePath"},
      {"load_project", {{"filePath", nullptr}}, false,
       "invalid args `filePath` for command `load_project`: invalid type: null, expected a string"},
      {"store_refresh_token", {{"token", 5}}, false,
       "invalid args `token` for command `store_refresh_token`: invalid type: integer `5`, expected a string"},
      {"write_file", {{"args", {{"data", "x"}}}}, false,
       "invalid args `args` for command `write_file`: missing field `filePath`"},
      {"write_file", json::object(), false,
       "invalid args `args` for command `write_file`: command write_file missing required key args"},
      {"save_project", {{"args", "x"}}, false,
       "invalid args `args` for command `save_project`: invalid type: string \"x\", expected struct SaveProjectArgs"},
      {"save_project", {{"args", json::array()}}, false,
       "invalid args `args` for command `save_project`: invalid length 0, expected struct SaveProjectArgs with 2 elements"},
      {"save_last_project", json::object(), false,
       "invalid args `info` for command `save_last_project`: command save_last_project missing required key info"},
      {"delete_project", json::object(), true,
       "invalid args `filePath` for command `delete_project`: command delete_project expected a value for key "
       "filePath but the IPC call used a bytes payload"},
  };
  tw::app::CommandEnv env;
  for (const Case& c : cases) {
    auto id = tw::app::match_command(c.command);
    // Stops the test on an unknown name, because the id is dereferenced next.
    ASSERT_TRUE(id) << c.command;
    tw::app::Answer answer = tw::app::run_command(*id, c.args, c.bytes, env);
    EXPECT_FALSE(answer.ok) << c.command << " " << c.args;
    EXPECT_EQ(answer.text, c.error);
  }
}

TEST(CommandDispatch, CommandsWithoutTheirEnvironmentSayTheyAreNotAvailable) {
  // Nothing is set in this environment, so a window command has nothing to work with. It must
  // answer with an error that names it.
  tw::app::CommandEnv env;
  for (const char* name : {"open_oauth_window", "open_presentation_window", "close_presentation_window"}) {
    // The match is dereferenced unchecked, as these three names are among those matched in the
    // test of the names.
    tw::app::Answer answer = tw::app::run_command(*tw::app::match_command(name), json::object(), false, env);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, std::string(name) + " is not available in this build");
  }
}

}  // namespace
