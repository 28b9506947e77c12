// Requests that arrive while a native dialog is open wait, and run in order once it has closed.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "src/shell/modal.hpp"
#include "src/shell/plugins/dialog.hpp"

namespace {

namespace modal = tw::shell::modal;

class ModalGate : public ::testing::Test {
 protected:
  void SetUp() override {
    modal::set_poster([this](std::function<void()> fn) {
      loop_.push_back(std::move(fn));
      return true;
    });
  }
  void TearDown() override {
    run_loop();
    modal::set_poster(nullptr);
  }
  void run_loop() {
    while (!loop_.empty()) {
      auto fn = std::move(loop_.front());
      loop_.pop_front();
      fn();
    }
  }
  // A request as the shell handles it: run now unless held.
  void arrive(const std::string& name, std::function<void()> body = {}) {
    auto run = [this, name, body] {
      ran_.push_back(name);
      if (body) body();
    };
    if (!modal::hold(run)) run();
  }

  std::deque<std::function<void()>> loop_;
  std::vector<std::string> ran_;
};

TEST_F(ModalGate, RequestsDuringADialogRunInOrderAfterItCloses) {
  arrive("before");
  {
    modal::Scope dialog;
    arrive("a");
    arrive("b");
    EXPECT_EQ(ran_, std::vector<std::string>{"before"});
  }
  // The dialog's own request answers first; the held ones run from the loop, not inside the closing dialog.
  EXPECT_EQ(ran_, std::vector<std::string>{"before"});
  arrive("c");  // arrives while a and b still wait: behind them
  run_loop();
  EXPECT_EQ(ran_, (std::vector<std::string>{"before", "a", "b", "c"}));
  arrive("d");
  EXPECT_EQ(ran_.back(), "d");  // nothing held any more: runs at once
}

TEST_F(ModalGate, AHeldRequestThatOpensADialogHoldsTheRestAgain) {
  {
    modal::Scope dialog;
    arrive("opens-dialog", [this] {
      modal::Scope second;
      arrive("during-second");
      EXPECT_EQ(ran_, std::vector<std::string>{"opens-dialog"});
    });
    arrive("after");
  }
  run_loop();
  EXPECT_EQ(ran_, (std::vector<std::string>{"opens-dialog", "after", "during-second"}));
}

TEST(SaveDialogName, GetsTheActiveFiltersFirstExtensionWhenItHasNoneOfThem) {
  using tw::shell::FileFilter;
  using tw::shell::with_filter_extension;
  const FileFilter project{"Tarnwick Mind Map", {"twkm"}};
  const FileFilter images{"Images", {"png", "jpg", "jpeg"}};
  const FileFilter archive{"Archive", {"tar.gz"}};
  const FileFilter all{"All files", {"*"}};
  const FileFilter none{"Empty", {}};
  struct Case {
    std::string chosen;
    const FileFilter* filter;
    std::string named;
  };
  const std::vector<Case> cases = {
      {"/d/Quarterly plan", &project, "/d/Quarterly plan.twkm"},
      {"/d/Plan.twkm", &project, "/d/Plan.twkm"},
      {"/d/Plan.TWKM", &project, "/d/Plan.TWKM"},
      {"/d/plan.json", &project, "/d/plan.json.twkm"},  // another filter's extension is not this one's
      {"/d/v1.2", &project, "/d/v1.2.twkm"},
      {"/d/photo.JPG", &images, "/d/photo.JPG"},
      {"/d/photo", &images, "/d/photo.png"},
      {"/d/b.tar.gz", &archive, "/d/b.tar.gz"},
      {"/d/b.gz", &archive, "/d/b.gz.tar.gz"},
      {"/d/anything", &all, "/d/anything"},
      {"/d/anything", &none, "/d/anything"},
      {"/d/anything", nullptr, "/d/anything"},
  };
  for (const Case& c : cases) EXPECT_EQ(with_filter_extension(c.chosen, c.filter).string(), c.named) << c.chosen;

  // A name ending in the extension of another filter of the same dialog keeps it.
  const FileFilter png{"PNG Image", {"png"}};
  const FileFilter svg{"SVG Image", {"svg"}};
  const std::vector<FileFilter> offered = {png, svg};
  EXPECT_EQ(with_filter_extension("/d/map.svg", &png, offered).string(), "/d/map.svg");
  EXPECT_EQ(with_filter_extension("/d/map.SVG", &png, offered).string(), "/d/map.SVG");
  EXPECT_EQ(with_filter_extension("/d/map", &png, offered).string(), "/d/map.png");
  EXPECT_EQ(with_filter_extension("/d/map.json", &png, offered).string(), "/d/map.json.png");
}

}  // namespace
