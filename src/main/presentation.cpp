/*
 * Chooses the screen for the presentation window and fills in the window's spec; the two functions
 * share no state, and an empty result from the first is a valid target for the second, which then
 * falls back to the primary or to a fixed size.
 */
#include "src/main/presentation.hpp"

namespace tw::app {

std::optional<shell::Monitor> choose_presentation_monitor(const std::vector<shell::Monitor>& monitors,
                                                          const std::optional<shell::Monitor>& primary) {
  if (monitors.empty() || !primary) return std::nullopt;
  for (const shell::Monitor& monitor : monitors) {
    // With primary A and the list A, B, C this returns B and never looks at C.
    if (monitor.name != primary->name) return monitor;
  }
  return std::nullopt;
}

shell::WindowSpec presentation_window_spec(const std::optional<shell::Monitor>& target,
                                           const std::optional<shell::Monitor>& primary) {
  shell::WindowSpec spec;
  spec.label = kPresentationLabel;
  spec.url = "index.html?present=true";
  spec.title = "Tarnwick \u2014 Presentation";
  spec.resizable = true;
  spec.decorations = false;
  spec.always_on_top = true;
  spec.fullscreen = true;
  // Only this branch sets x and y; the other two leave the spec's own defaults.
  if (target) {
    spec.fullscreen_monitor = target->index;
    spec.x = static_cast<double>(target->x);
    spec.y = static_cast<double>(target->y);
    spec.width = static_cast<double>(target->width);
    spec.height = static_cast<double>(target->height);
  } else if (primary) {
    spec.fullscreen_monitor = primary->index;
    spec.width = static_cast<double>(primary->width);
    spec.height = static_cast<double>(primary->height);
  } else {
    spec.width = 1600;
    spec.height = 1000;
  }
  return spec;
}

}  // namespace tw::app
