/*
 * Looks for a render node this process can open and, if there is none, sets the engine's CPU
 * switch in the environment, where paints_with_cpu later reads the decision back.
 */
#include "src/shell/gtk/painting.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tw::shell::gtk {

namespace {

constexpr const char* kCpuRendering = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// A GPU that GL can draw with shows as a render node this process may open.
bool has_render_node(const std::string& dri_folder) {
  std::error_code ec;
  // With ec, a missing or unreadable folder gives an empty range instead of throwing, so it counts
  // as no GPU.
  for (const auto& entry : std::filesystem::directory_iterator(dri_folder, ec)) {
    if (entry.path().filename().string().rfind("renderD", 0) != 0) continue;
    int fd = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    ::close(fd);
    return true;
  }
  return false;
}

}  // namespace

void prefer_cpu_painting_without_gpu(const std::string& dri_folder) {
  if (std::getenv(kCpuRendering) != nullptr) return;
  if (!has_render_node(dri_folder)) ::setenv(kCpuRendering, "1", 0);
}

bool paints_with_cpu() {
  const char* value = std::getenv(kCpuRendering);
  return value != nullptr && std::strcmp(value, "0") != 0;
}

}  // namespace tw::shell::gtk
