// The presentation window: which monitor it opens on and how it is built.
#pragma once

#include <optional>
#include <vector>

#include "src/shell/app.hpp"

namespace tw::app {

inline constexpr const char* kPresentationLabel = "presentation";

// The first monitor, in list order, whose name differs from the primary's (absent names are equal to each
// other); none when the list is empty, no primary is known or every name equals the primary's.
std::optional<shell::Monitor> choose_presentation_monitor(const std::vector<shell::Monitor>& monitors,
                                                          const std::optional<shell::Monitor>& primary);

// Borderless, always on top and full screen on the target monitor (by its index), else on the primary, else
// wherever the system puts it; with the target's corner and size, else the primary's size, else
// 1600 x 1000. Monitor numbers are taken as logical units as they are.
shell::WindowSpec presentation_window_spec(const std::optional<shell::Monitor>& target,
                                           const std::optional<shell::Monitor>& primary);

}  // namespace tw::app
