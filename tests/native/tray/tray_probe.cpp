// A small program that shows a tray icon with the program's menu on the GTK
// backend and reports what happens on standard output, one event a line.
// The tray tests drive it from standard input:
//   tooltip TEXT       set the tooltip ("\n" in TEXT is a line feed)
//   text ID TEXT       set an entry's text
//   check ID 0|1       set a check entry's mark
//   rect               print the icon's rectangle ("rect X Y W H" or "rect none")
//   popup 0|1          the program's popup by the icon hides or shows
//   quit               end the program

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "tray_factory.hpp"

namespace {

using shell::MenuEntryDefinition;

// Every entry has the same two trailing flags, separators included, whose id and text are empty.
// Only the ids toggle_window, toggle_play and autostart are looked up by main; the rest reach the
// program only as menu events.
std::vector<MenuEntryDefinition> program_menu() {
  using Kind = MenuEntryDefinition::Kind;
  return {
      {Kind::Item, "toggle_window", "Pokaż okno", true, false},
      {Kind::Item, "toggle_play", "Odtwórz", true, false},
      {Kind::Separator, "", "", true, false},
      {Kind::Item, "refresh", "Odśwież informacje", true, false},
      {Kind::Check, "autostart", "Uruchamiaj przy starcie systemu", true, false},
      {Kind::Separator, "", "", true, false},
      {Kind::Item, "website", "Strona Radio Velmora", true, false},
      {Kind::Item, "quit", "Zamknij", true, false},
  };
}

// A black ring on a transparent background, 36 x 36, soft at its edges.
shell::Image template_glyph() {
  // 36 * 36 * 4 = 5184 bytes, all zero, so every pixel stays black and only the alpha bytes are
  // written below.
  shell::Image image{36, 36, std::vector<std::uint8_t>(36 * 36 * 4, 0)};
  for (int y = 0; y < 36; ++y) {
    for (int x = 0; x < 36; ++x) {
      // Distance from the pixel's centre to the image centre (18, 18); the 0.5 samples the middle
      // of each pixel.
      const double distance = std::hypot(x + 0.5 - 18, y + 0.5 - 18);
      // Full coverage where the distance is within 3 of radius 12 (9 to 15), falling to 0 at 8 and
      // 16. For example, a distance of 15.5 gives 0.5, so alpha 128.
      const double coverage = std::clamp(4.0 - std::abs(distance - 12), 0.0, 1.0);
      // Byte 3 of each 4-byte RGBA pixel is its alpha.
      image.rgba[(y * 36 + x) * 4 + 3] = static_cast<std::uint8_t>(std::lround(coverage * 255));
    }
  }
  return image;
}

const char *button_name(shell::MouseButton button) {
  switch (button) {
  case shell::MouseButton::Left:
    return "left";
  case shell::MouseButton::Right:
    return "right";
  case shell::MouseButton::Middle:
    return "middle";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

const char *kind_name(shell::TrayIconEvent::Kind kind) {
  using Kind = shell::TrayIconEvent::Kind;
  switch (kind) {
  case Kind::Click:
    return "click";
  case Kind::DoubleClick:
    return "double";
  case Kind::Enter:
    return "enter";
  case Kind::Move:
    return "move";
  case Kind::Leave:
    return "leave";
  }
  return "?";
}

std::string rect_text(const shell::Rect &rect) {
  // std::get throws std::bad_variant_access unless the rectangle holds physical position and size.
  const auto position = std::get<shell::PhysicalPosition>(rect.position);
  const auto size = std::get<shell::PhysicalSize>(rect.size);
  std::ostringstream out;
  out << position.x << ' ' << position.y << ' ' << size.width << ' ' << size.height;
  return out.str();
}

void say(const std::string &line) {
  // std::endl flushes, so a test reading the pipe sees each event as soon as it happens.
  std::cout << line << std::endl;
}

std::string unescape(std::string text) {
  // The search resumes after the inserted line feed; "a\nb" written as four characters becomes
  // three.
  for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1)) {
    text.replace(at, 2, "\n");
  }
  return text;
}

void print_event(const shell::TrayIconEvent &event) {
  using Kind = shell::TrayIconEvent::Kind;
  std::ostringstream out;
  out << "icon " << kind_name(event.kind);
  // Only click kinds carry a button and its up or down state.
  if (event.kind == Kind::Click || event.kind == Kind::DoubleClick) {
    out << ' ' << button_name(event.button) << ' '
        << (event.state == shell::ButtonState::Up ? "up" : "down");
  }
  // A leave event prints no rectangle; every kind prints its position.
  if (event.kind != Kind::Leave) {
    out << " rect " << rect_text(event.rect);
  }
  // Positions are rounded to whole pixels.
  out << " at " << std::lround(event.position.x) << ' ' << std::lround(event.position.y);
  say(out.str());
}

struct Probe {
  // What the popup watch's shown() reports; only the popup command changes it.
  bool popup_shown = false;
  // Set by the watch's observe() and reset to empty when the handle it returned is destroyed.
  std::function<void()> popup_changed; // the tray's, while it watches
  std::unique_ptr<shell::NativeTray> tray;
  // May map an id to null if the menu has no such entry; run_command checks for that.
  std::map<std::string, std::shared_ptr<shell::NativeMenuEntry>> entries;
};

void report(const shell::Result<void> &result) {
  say(result ? std::string("ok") : "error " + result.error().message);
}

// One line of standard input.
void run_command(Probe &probe, const std::string &line) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (command == "text" || command == "check") {
    std::string id;
    std::string value;
    in >> id;
    // The value is the rest of the line after leading spaces, so a text may contain spaces; for
    // check, only "1" sets the mark and anything else clears it.
    std::getline(in >> std::ws, value);
    const auto entry = probe.entries.find(id);
    if (entry == probe.entries.end() || !entry->second) {
      say("error no entry " + id);
    } else {
      report(command == "text" ? entry->second->set_text(value)
                               : entry->second->set_checked(value == "1"));
    }
  } else if (command == "tooltip") {
    std::string text;
    std::getline(in >> std::ws, text);
    report(probe.tray->set_tooltip(unescape(text)));
  } else if (command == "rect") {
    const auto rect = probe.tray->rect();
    // Prints "rect none" both when the call fails and when it yields no rectangle.
    say(rect && *rect ? "rect " + rect_text(**rect) : std::string("rect none"));
  } else if (command == "popup") {
    std::string value;
    in >> value;
    // Any value but "1" means hidden. The tray's callback runs before "ok" is printed.
    probe.popup_shown = value == "1";
    if (probe.popup_changed) {
      probe.popup_changed();
    }
    say("ok");
  } else if (command == "quit") {
    // Destroying the tray while the main loop still runs also drops its popup observation;
    // gtk_main returns afterwards.
    probe.tray.reset();
    gtk_main_quit();
  } else {
    say("unknown " + command);
  }
}

gboolean read_command(GIOChannel *channel, GIOCondition, gpointer data) {
  auto &probe = *static_cast<Probe *>(data);
  gchar *raw = nullptr;
  gsize length = 0;
  // End of input, an error or any other non-normal status ends the program as quit does.
  if (g_io_channel_read_line(channel, &raw, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    probe.tray.reset();
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  // The line is copied with its length and the GLib buffer freed with g_free.
  std::string line(raw, length);
  g_free(raw);
  // Strips a trailing "\n" or "\r\n" so commands compare cleanly.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.pop_back();
  }
  run_command(probe, line);
  // Keeps the watch on standard input for the next line.
  return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char **argv) {
  // GTK must be initialised before the menu and tray are created.
  gtk_init(&argc, &argv);
  auto menu = shell::gtk::create_gtk_menu(program_menu());
  if (!menu) {
    say("error " + menu.error().message);
    return 1;
  }
  Probe probe;
  // The entries are taken before the menu is moved into the tray at create_gtk_tray; the shared
  // pointers keep them usable afterwards.
  for (const char *id : {"toggle_window", "toggle_play", "autostart"}) {
    probe.entries[id] = (*menu)->entry(id);
  }

  shell::TrayAttributes attributes;
  attributes.id = "main";
  attributes.icon = template_glyph();
  attributes.icon_is_template = true;
  attributes.tooltip = "Radio Velmora";
  attributes.menu_on_left_click = false;
  shell::TrayCallbacks callbacks{
      .on_icon_event = print_event,
      .on_menu_event = [](const shell::MenuEvent &event) { say("menu " + event.id); },
  };
  // The tray asks shown() for the popup's state and registers its change callback through
  // observe().
  shell::gtk::PopupWatch popup{
      .shown = [&probe] { return probe.popup_shown; },
      .observe =
          [&probe](std::function<void()> changed) {
            probe.popup_changed = std::move(changed);
            // A null shared_ptr with a deleter still runs the deleter when its last copy goes,
            // which clears the stored callback.
            return std::shared_ptr<void>(nullptr,
                                         [&probe](void *) { probe.popup_changed = nullptr; });
          },
  };
  // The last callback prints "shown".
  auto tray = shell::gtk::create_gtk_tray(attributes, std::move(*menu), std::move(callbacks),
                                          std::move(popup), [] { say("shown"); });
  if (!tray) {
    say("error " + tray.error().message);
    return 1;
  }
  probe.tray = std::move(*tray);

  // File descriptor 0 is standard input.
  GIOChannel *input = g_io_channel_unix_new(0);
  // G_IO_HUP also wakes read_command when input closes, and the failed read then quits.
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), read_command, &probe);
  // Tells the tests that the tray exists and commands are accepted.
  say("ready");
  gtk_main();
  g_io_channel_unref(input);
  return 0;
}
