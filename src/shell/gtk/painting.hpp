#pragma once

#include <string>

namespace tw::shell::gtk {

// The web engine paints with the GPU by default. On a machine without one (no render node, as under Xvfb
// or in most virtual machines) its GL calls land in Mesa's software rasteriser, which compiles every new
// shader with LLVM: a map's first frame then takes a third of a second longer than painting it with the
// CPU. Called before the display opens and before any other thread starts (it sets the environment the
// web processes inherit); a value the user set for the engine's CPU switch is kept as it is.
void prefer_cpu_painting_without_gpu(const std::string& dri_folder = "/dev/dri");

// Whether the web engine paints with the CPU: its CPU switch is set to anything but "0", as the engine reads it.
bool paints_with_cpu();

}  // namespace tw::shell::gtk
