// Saving, loading and listing a 10,000-node project through the command bodies, as the handler runs them
// (the request text parsed as the shell parses it). Built and run by bench/project-files.mjs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <nlohmann/json.hpp>
#include "src/main/commands.hpp"
using nlohmann::json;
int main() {
  char tmpl[] = "/tmp/tw-bench-XXXXXX";
  // mkdtemp writes the chosen name back into its argument, so the template has to be a writable
  // array.
  std::string home = mkdtemp(tmpl);
  // Both variables are set before the first command runs, so a lookup of either one lands in the
  // temporary directory, which the last line removes.
  setenv("HOME", home.c_str(), 1); setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  // 10,000 nodes: 100 branches of 99 leaves under the root, each with text, a note and a style.
  json root = {{"id", "root"}, {"text", "Central Topic"}, {"children", json::array()}};
  // The root counts as node 1, so n is both the next id number and the count of nodes so far. The
  // bound of 10000 trims the last branch: it is n9901 and gets 98 leaves, n9902 to n9999.
  int n = 1;
  json positions = json::object();
  for (int b = 0; b < 100 && n < 10000; ++b) {
    json branch = {{"id", "n" + std::to_string(n++)}, {"text", "Branch " + std::to_string(b)}, {"children", json::array()}, {"collapsed", false}};
    for (int l = 0; l < 99 && n < 10000; ++l) {
      std::string id = "n" + std::to_string(n++);
      branch["children"].push_back({{"id", id}, {"text", "Leaf **" + std::to_string(l) + "** with some text"}, {"children", json::array()},
                                    {"note", "A note\twith a tab\nand a line"}, {"style", {{"color", "#4ecdc4"}, {"fontSize", 14}}}});
      // Leaves 0, 10, up to 90 get a position: ten in each branch, 1,000 in all.
      if (l % 10 == 0) positions[id] = {{"x", l * 12.5}, {"y", b * -3.25}};
    }
    // push_back copies the branch, so this has to follow the leaf loop; leaves added afterwards
    // would not reach the root.
    root["children"].push_back(branch);
  }
  json data = {{"projectName", "Bench"}, {"root", root}, {"relationships", json::array()}, {"boundaries", json::array()},
               {"manualPositions", positions}, {"anchorOverrides", json::object()}, {"cloudSync", true}, {"version", 1}};
  std::string request = json{{"args", {{"filePath", nullptr}, {"data", data}}}}.dump();
  std::printf("nodes %d, request %zu bytes\n", n, request.size());
  tw::app::CommandEnv env;
  // Takes its samples by value, so sorting leaves the caller's vector as it was. With 21 samples
  // it returns index 10, which has ten on either side; the vector must not be empty.
  auto median = [](std::vector<double> v) { std::sort(v.begin(), v.end()); return v[v.size() / 2]; };
  std::vector<double> save, load;
  std::string path;
  for (int i = 0; i < 21; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    // Parsing lies inside the timed span, while building the request text was done once before the
    // loop.
    json args = json::parse(request);  // as the shell receives it
    auto a = tw::app::run_command(tw::app::CommandId::save_project, args, false, env);
    auto t1 = std::chrono::steady_clock::now();
    if (!a.ok) { std::printf("save failed: %s\n", a.text.c_str()); return 1; }
    // The answer is itself JSON, a string holding the path. It is decoded after t1 was taken, so
    // this does not count towards the save.
    path = json::parse(a.text).get<std::string>();
    save.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    auto t2 = std::chrono::steady_clock::now();
    auto b = tw::app::run_command(tw::app::CommandId::load_project, {{"filePath", path}}, false, env);
    auto t3 = std::chrono::steady_clock::now();
    if (!b.ok) { std::printf("load failed: %s\n", b.text.c_str()); return 1; }
    load.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
  }
  std::printf("file %ju bytes\nsave_project median %.1f ms\nload_project median %.1f ms\n",
              (uintmax_t)std::filesystem::file_size(path), median(save), median(load));
  std::vector<double> list;
  for (int i = 0; i < 21; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    auto c = tw::app::run_command(tw::app::CommandId::list_projects, json::object(), false, env);
    list.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::printf("list_projects (one 10k-node file) median %.1f ms\n", median(list));
  std::filesystem::remove_all(home);
}
