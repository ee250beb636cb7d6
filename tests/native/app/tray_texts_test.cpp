/*
 * Checks the tray's texts. metadata_display_text prefers a non-empty string displayLine, then a
 * string raw line, then empty. The tooltip is the station name, the track line (or the station
 * name) with an optional " • N kbps", and a status word set by isPlaying, cut to 120 code points.
 * Menu labels follow popup visibility and playback, emit_to_main reaches only the main page, a
 * failed visibility query counts as hidden, and before setup the helpers change nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "app_fixture.hpp"
#include "tray_texts.hpp"
#include "utf8_text.hpp"
#include "visibility.hpp"

namespace radio_velmora_tray {
namespace {

using shell::Json;
using testing_support::AppFixture;

// A non-string displayLine falls back to raw, and a non-string raw gives empty. Anything that is
// not an object gives empty, arrays of objects included.
TEST(MetadataDisplayText, PrefersANonEmptyDisplayLineThenRaw) {
  struct Case {
    Json metadata;
    std::string expected;
  };
  const Case cases[] = {
      {{{"displayLine", "A - B"}, {"raw", "a - b"}}, "A - B"},
      {{{"displayLine", ""}, {"raw", "a - b"}}, "a - b"},
      {{{"displayLine", 7}, {"raw", "a - b"}}, "a - b"},
      {{{"displayLine", nullptr}, {"raw", ""}}, ""},
      {{{"raw", Json::array({"x"})}}, ""},
      {Json::object(), ""},
      {Json("A - B"), ""},
      {Json::array({{{"displayLine", "x"}}}), ""},
      {nullptr, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(metadata_display_text(c.metadata), c.expected) << c.metadata.dump();
}

// publish sets isPlaying before the metadata, so the tooltip rebuilt after the metadata reflects
// both values.
class TrayTexts : public testing_support::StartedApp {
protected:
  void SetUp() override { start(); }
  void publish(const Json &metadata, bool playing) {
    ASSERT_TRUE(invoke("set_player_state", {{"isPlaying", playing}}).first);
    ASSERT_TRUE(invoke("set_metadata", {{"metadata", metadata}}).first);
  }
};

// The bitrate is added only when it is a non-empty string; numbers, empty text and null are
// dropped. Without a track, the station name carries the bitrate, as in the 320 case.
TEST_F(TrayTexts, TheTooltipShowsStationTrackWithBitrateAndStatus) {
  struct Case {
    Json metadata;
    bool playing;
    std::string second_and_third;
  };
  const Case cases[] = {
      {nullptr, false, "Radio Velmora\nStop"},
      {{{"displayLine", "Artysta - Tytuł"}, {"bitrate", "128"}},
       true,
       "Artysta - Tytuł \u2022 128 kbps\nGra"},
      {{{"displayLine", ""}, {"raw", "RAW LINE"}, {"bitrate", "64"}},
       false,
       "RAW LINE \u2022 64 kbps\nStop"},
      {{{"displayLine", ""}, {"raw", ""}}, true, "Radio Velmora\nGra"},
      {{{"bitrate", "320"}}, true, "Radio Velmora \u2022 320 kbps\nGra"},
      {{{"displayLine", "X"}, {"bitrate", 128}}, true, "X\nGra"},
      {{{"displayLine", "X"}, {"bitrate", ""}}, true, "X\nGra"},
      {{{"displayLine", "X"}, {"bitrate", nullptr}}, false, "X\nStop"},
      {Json("a string"), true, "Radio Velmora\nGra"},
  };
  for (const auto &c : cases) {
    publish(c.metadata, c.playing);
    EXPECT_EQ(tooltip(), "Radio Velmora\n" + c.second_and_third) << c.metadata.dump();
  }
}

// The line is 200 code points of two-byte letters, so the cut must count characters, not bytes.
// The 120-point limit minus the 14 points of "Radio Velmora\n" leaves 106 for the track, and the
// status line never fits.
TEST_F(TrayTexts, ALongPolishLineIsCutAtOneHundredTwentyCharacters) {
  std::string line;
  while (count_code_points(line) < 200)
    line += "żółć";
  line = std::string(first_code_points(line, 200));
  publish({{"displayLine", line}}, true);
  const std::string text = tooltip();
  EXPECT_EQ(count_code_points(text), 120u);
  EXPECT_EQ(text, "Radio Velmora\n" + std::string(first_code_points(line, 106)));
  EXPECT_EQ(text.find("Gra"), std::string::npos);
}

// The toggle_window label follows visibility only, and the toggle_play label follows isPlaying
// only. Closing the popup leaves the playing label unchanged.
TEST_F(TrayTexts, TheMenuLabelsFollowThePopupAndPlayback) {
  EXPECT_EQ(menu_text("toggle_window"), "Pokaż okno");
  EXPECT_EQ(menu_text("toggle_play"), "Odtwórz");
  open_popup();
  EXPECT_EQ(menu_text("toggle_window"), "Ukryj okno");
  ASSERT_TRUE(invoke("set_player_state", {{"isPlaying", true}}).first);
  EXPECT_EQ(menu_text("toggle_play"), "Zatrzymaj");
  click_tray();
  EXPECT_FALSE(visible("main"));
  EXPECT_EQ(menu_text("toggle_window"), "Pokaż okno");
  EXPECT_EQ(menu_text("toggle_play"), "Zatrzymaj");
}

// Each known event reaches main exactly once and no other window. A name with a space and '!' is
// refused with false.
TEST_F(TrayTexts, EmitToMainReachesOnlyThePlayerPage) {
  for (const char *event : {"metadata:refresh", "player:toggle"})
    EXPECT_TRUE(emit_to_main(app(), event));
  EXPECT_EQ(testing_support::count_events(window("main"), "metadata:refresh"), 1u);
  EXPECT_EQ(testing_support::count_events(window("main"), "player:toggle"), 1u);
  for (const char *label : {"hover", "notification"})
    EXPECT_TRUE(window(label).events.empty()) << label;
  EXPECT_FALSE(emit_to_main(app(), "bad event!"));
}

// While the fault is set, the open popup reads as hidden; clearing the fault restores the true
// answer.
TEST_F(TrayTexts, AFailedVisibilityQueryCountsAsHidden) {
  open_popup();
  platform->faults().fail_visibility_query = true;
  EXPECT_FALSE(is_main_window_visible(app()));
  platform->faults().fail_visibility_query = false;
  EXPECT_TRUE(is_main_window_visible(app()));
}

// The setup does nothing, so no window and no tray icon exist.
class BeforeSetup : public AppFixture {
protected:
  void SetUp() override {
    start([](shell::App &) -> shell::Result<void> { return {}; });
  }
};

// is_playing is set so that an update would change texts if a tray existed. Each helper returns
// quietly, and nothing gets created.
TEST_F(BeforeSetup, TextsAndLabelsChangeNothingAndReportNothing) {
  state().is_playing.store(true);
  update_tray_tooltip(app());
  update_tray_menu_labels(app());
  EXPECT_FALSE(main_tray_icon(app()));
  EXPECT_FALSE(is_main_window_visible(app()));
  EXPECT_TRUE(platform->window_labels().empty());
  // A second launch before the windows exist shows nothing either.
  on_second_instance(app(), {"radio-velmora-tray"}, "/");
  EXPECT_TRUE(platform->window_labels().empty());
}

} // namespace
} // namespace radio_velmora_tray
