// Where the presentation window opens and how it is built.
#include <gtest/gtest.h>

#include "src/main/presentation.hpp"

namespace {

using tw::app::choose_presentation_monitor;
using tw::app::presentation_window_spec;
using tw::shell::Monitor;

// Leaves index at its default. Tests that care about the index set it afterwards.
Monitor monitor(std::optional<std::string> name, int x, int y, unsigned w, unsigned h) {
  Monitor m;
  m.name = std::move(name);
  m.x = x;
  m.y = y;
  m.width = w;
  m.height = h;
  return m;
}

TEST(PresentationMonitor, TheFirstMonitorNotNamedLikeThePrimaryIsTheTarget) {
  Monitor a = monitor("HDMI-1", 0, 0, 1920, 1080), b = monitor("DP-2", 1920, -200, 2560, 1440),
          c = monitor("DP-3", -1280, 0, 1280, 1024), unnamed = monitor(std::nullopt, 5, 6, 7, 8),
          unnamed2 = monitor(std::nullopt, 9, 9, 9, 9);
  struct Case {
    std::vector<Monitor> list;
    std::optional<Monitor> primary;
    std::optional<std::string> target;  // by name; "-" for an unnamed target
    // Tells an unnamed target from no target, since target is nullopt in both. For {a, unnamed}
    // with primary a, a monitor is expected and its name is nullopt.
    bool has_target;
  };
  // Names alone decide. With unnamed as primary, unnamed2 gives no target although its position
  // and size differ, because two missing names count as equal. Without a primary there is no
  // target even when two monitors are listed.
  const std::vector<Case> cases = {
      {{a, b}, a, "DP-2", true},
      {{b, a}, a, "DP-2", true},
      {{a, b, c}, a, "DP-2", true},
      {{a}, a, std::nullopt, false},
      {{}, std::nullopt, std::nullopt, false},
      {{a, b}, std::nullopt, std::nullopt, false},
      {{a, unnamed}, a, std::nullopt, true},
      {{unnamed, unnamed2}, unnamed, std::nullopt, false},
      {{unnamed, a}, unnamed, "HDMI-1", true},
  };
  for (const Case& c : cases) {
    std::optional<Monitor> target = choose_presentation_monitor(c.list, c.primary);
    ASSERT_EQ(target.has_value(), c.has_target);
    if (target) {
      EXPECT_EQ(target->name, c.target);
    }
  }
}

TEST(PresentationMonitor, TheWindowFillsTheTargetElseThePrimary) {
  Monitor primary = monitor("A", 0, 0, 1920, 1080), second = monitor("B", -2560, 40, 2560, 1440);
  // Distinct indexes show which monitor the spec was built from: 2 for the target, 1 for the
  // primary.
  primary.index = 1;
  second.index = 2;
  auto on_target = presentation_window_spec(second, primary);
  EXPECT_EQ(on_target.label, "presentation");
  EXPECT_EQ(on_target.url, "index.html?present=true");
  EXPECT_EQ(on_target.title, "Tarnwick \u2014 Presentation");
  EXPECT_TRUE(on_target.resizable);
  EXPECT_FALSE(on_target.decorations);
  EXPECT_TRUE(on_target.always_on_top);
  EXPECT_TRUE(on_target.fullscreen);
  EXPECT_EQ(on_target.fullscreen_monitor, 2);  // full screen on the target, found by its index
  // The target lies left of the primary, so its x must stay negative through the conversion.
  EXPECT_EQ(on_target.x, -2560);
  EXPECT_EQ(on_target.y, 40);
  EXPECT_EQ(on_target.width, 2560);
  EXPECT_EQ(on_target.height, 1440);

  auto on_primary = presentation_window_spec(std::nullopt, primary);
  // The fallback takes only size and index from the primary. The position stays unset, which is
  // not the same as the primary's own 0, 0.
  EXPECT_FALSE(on_primary.x);
  EXPECT_FALSE(on_primary.y);
  EXPECT_EQ(on_primary.width, 1920);
  EXPECT_EQ(on_primary.height, 1080);
  EXPECT_TRUE(on_primary.fullscreen);
  EXPECT_EQ(on_primary.fullscreen_monitor, 1);

  // With no monitor known, a fixed 1600 by 1000 size is used, and full screen is still requested
  // but without naming a monitor.
  auto unknown = presentation_window_spec(std::nullopt, std::nullopt);
  EXPECT_FALSE(unknown.x);
  EXPECT_EQ(unknown.width, 1600);
  EXPECT_EQ(unknown.height, 1000);
  EXPECT_TRUE(unknown.fullscreen);
  EXPECT_FALSE(unknown.fullscreen_monitor);
}

}  // namespace
