#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "app_fixture.hpp"
#include "tray_texts.hpp"
#include "visibility.hpp"

namespace radio_velmora_tray {
namespace {

using testing_support::AppFixture;
using testing_support::eventually;
using namespace std::chrono_literals;

constexpr int max_rounds = 200;
constexpr auto time_budget = 8s;

// Runs `task` on a thread of its own; a deadlock would never let it finish,
// so a late thread ends the whole test binary with a message.
void finish_in_time(const std::function<void()> &task, const char *what) {
  std::packaged_task<void()> work(task);
  auto done = work.get_future();
  std::thread(std::move(work)).detach();
  if (done.wait_for(testing_support::deadline) != std::future_status::ready) {
    std::fprintf(stderr, "deadlock: %s did not finish\n", what);
    std::abort();
  }
}

class Concurrency : public testing_support::StartedApp {
protected:
  // Rounds until the budget is spent; each must complete in either order.
  void rounds(const std::function<void(int)> &round) {
    const auto end = std::chrono::steady_clock::now() + time_budget;
    for (int i = 0; i < max_rounds && std::chrono::steady_clock::now() < end; ++i) {
      round(i);
      if (HasFatalFailure())
        return;
    }
  }
};

TEST_F(Concurrency, ABlurHideOverlapsAnAutostartClick) {
  rounds([&](int i) {
    open_popup();
    platform->set_window_focused("main", false);
    platform->fire_window_event("main", {shell::WindowEvent::Kind::Unfocused});
    wait_for_sleepers(1);
    // The blur thread hides and relabels through the main thread while the
    // main thread handles the click under the menu items' lock.
    std::thread wake([this] { clock->advance(blur_hide_delay); });
    finish_in_time([this] { choose("autostart"); }, "the autostart click");
    wake.join();
    ASSERT_TRUE(eventually([&] { return menu_text("toggle_window") == "Pokaż okno"; }));
    settle();
    ASSERT_FALSE(visible("main"));
    ASSERT_EQ(menu_checked("autostart"), i % 2 == 0);
  });
}

TEST_F(Concurrency, ARelabelOffTheMainThreadOverlapsMenuClicks) {
  rounds([&](int i) {
    ASSERT_TRUE(invoke("set_player_state", {{"isPlaying", i % 2 == 0}}).first);
    std::thread relabel(
        [this] { finish_in_time([this] { update_tray_menu_labels(app()); }, "the relabel"); });
    finish_in_time([this] { choose("autostart"); }, "the autostart click");
    finish_in_time([this] { choose("refresh"); }, "the refresh click");
    relabel.join();
    ASSERT_EQ(menu_text("toggle_play"), i % 2 == 0 ? "Zatrzymaj" : "Odtwórz");
  });
}

} // namespace
} // namespace radio_velmora_tray
