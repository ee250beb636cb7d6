/*
 * Tests event delivery from the app handle to webview windows on the headless platform. The Emit
 * fixture's setup opens three windows, and events_of reads the (name, payload) pairs the platform
 * recorded for a window. EventNames reuses that fixture with one event name and whether it should
 * be accepted.
 */
#include <gtest/gtest.h>

#include "headless_app.hpp"

namespace {

using shell::Json;
using shell_test::HeadlessApp;
using Events = std::vector<std::pair<std::string, Json>>;

class Emit : public testing::Test {
protected:
  void SetUp() override {
    // Setup returns at the first window that fails to build, which makes start return null and the
    // ASSERT below fail.
    fixture_.builder.setup([](shell::App &app) -> shell::Result<void> {
      for (const char *label : {"main", "hover", "notification"})
        if (auto w = shell::WebviewWindowBuilder(app.handle(), label, "index.html").build(); !w)
          return std::unexpected(w.error());
      return {};
    });
    runner_ = fixture_.start();
    ASSERT_TRUE(runner_);
  }

  Events events_of(const std::string &label) const {
    // window(label) is dereferenced unchecked, so the label must be one of the three windows
    // opened in SetUp.
    return fixture_.platform->window(label)->events;
  }

  HeadlessApp fixture_;
  std::unique_ptr<shell::headless::AppRunner> runner_;
};

TEST_F(Emit, ReachesEveryWindow) {
  const Json payload = {{"displayLine", "Artist - Title"}};
  // emit with no target delivers the same name and payload to each open window.
  ASSERT_TRUE(runner_->handle().emit("metadata:update", payload));
  for (const char *label : {"main", "hover", "notification"})
    EXPECT_EQ(events_of(label), (Events{{"metadata:update", payload}})) << label;
}

TEST_F(Emit, ToALabelReachesOnlyThatWindow) {
  // A nullptr payload is recorded as a JSON null.
  ASSERT_TRUE(runner_->handle().emit_to("main", "player:toggle", nullptr));
  EXPECT_EQ(events_of("main"), (Events{{"player:toggle", nullptr}}));
  EXPECT_TRUE(events_of("hover").empty());
  EXPECT_TRUE(events_of("notification").empty());
}

class EventNames : public Emit,
                   public testing::WithParamInterface<std::pair<const char *, bool>> {};

TEST_P(EventNames, AreCheckedBeforeAnythingIsSent) {
  const auto [name, valid] = GetParam();
  // The cases accept letters, digits and - / _ :, and reject an empty name, a space, a dot, a
  // non-ASCII letter and a newline. A rejected name sends nothing, and emit_to rejects it the same
  // way.
  const auto sent = runner_->handle().emit(name, 1);
  EXPECT_EQ(sent.has_value(), valid) << name;
  EXPECT_EQ(events_of("main").size(), valid ? 1U : 0U);
  EXPECT_EQ(runner_->handle().emit_to("hover", name, 1).has_value(), valid);
}

INSTANTIATE_TEST_SUITE_P(Cases, EventNames,
                         testing::Values(std::pair{"metadata:update", true},
                                         std::pair{"a-b/c_d:E9", true}, std::pair{"", false},
                                         std::pair{"metadata update", false},
                                         std::pair{"metadata.update", false},
                                         std::pair{"zdarzenie-ż", false},
                                         std::pair{"new\nline", false}));

} // namespace
