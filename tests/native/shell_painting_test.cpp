// The GTK back end asks the web engine for CPU painting only where no GPU can be opened, and reads back
// whether it paints with the CPU.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "src/shell/gtk/painting.hpp"

namespace {

namespace fs = std::filesystem;
constexpr const char* kVar = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

std::optional<std::string> var() {
  const char* v = std::getenv(kVar);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

TEST(ShellPainting, CpuPaintingOnlyWithoutAnOpenableRenderNode) {
  fs::path dri = fs::temp_directory_path() / ("tw-dri-" + std::to_string(::getpid()));
  fs::create_directories(dri);
  std::ofstream(dri / "card0") << "";
  struct Case {
    const char* name;
    bool render_node;
    bool missing_folder;
    const char* preset;  // the user's own value, or none
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"no render node", false, false, nullptr, "1"},
      {"a missing folder", false, true, nullptr, "1"},
      {"a render node", true, false, nullptr, std::nullopt},
      {"the user's value wins", false, false, "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.render_node) std::ofstream(dri / "renderD128") << "";
    if (c.preset) ::setenv(kVar, c.preset, 1); else ::unsetenv(kVar);
    tw::shell::gtk::prefer_cpu_painting_without_gpu((c.missing_folder ? dri / "missing" : dri).string());
    EXPECT_EQ(var(), c.expected);
    fs::remove(dri / "renderD128");
  }
  ::unsetenv(kVar);
  fs::remove_all(dri);
}

// The 2D canvas follows the page's painting; the engine takes any value but "0" for CPU painting.
TEST(ShellPainting, PaintsWithCpuReadsTheSwitchAsTheEngineDoes) {
  const std::pair<const char*, bool> cases[] = {{nullptr, false}, {"1", true}, {"0", false}, {"", true}, {"yes", true}};
  for (const auto& [value, cpu] : cases) {
    SCOPED_TRACE(value ? value : "(unset)");
    if (value) ::setenv(kVar, value, 1); else ::unsetenv(kVar);
    EXPECT_EQ(tw::shell::gtk::paints_with_cpu(), cpu);
  }
  ::unsetenv(kVar);
}

}  // namespace
