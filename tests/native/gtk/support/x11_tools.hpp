#pragma once

// The desktop as outside tools see it (xprop, xwininfo, xdotool, import),
// run without a shell. Any thread.

#include <optional>
#include <string>
#include <vector>

namespace gtk_test {

struct Output {
  int status = -1;
  std::string out;
};

// Runs argv[0] (looked up on PATH) with the arguments; waits for it.
Output run_tool(const std::vector<std::string> &argv);

struct Geometry {
  int x = 0; // absolute, physical pixels
  int y = 0;
  int width = 0;
  int height = 0;
  bool viewable = false;
};

// The client windows whose title is exactly `title`, and the first of them.
[[nodiscard]] std::vector<unsigned long> windows_by_title(const std::string &title);
[[nodiscard]] std::optional<unsigned long> window_by_title(const std::string &title);
[[nodiscard]] std::optional<Geometry> geometry(unsigned long window);
// xprop's text for one property of a window ("" when unset).
[[nodiscard]] std::string property(unsigned long window, const std::string &name);
// The window manager's active window (_NET_ACTIVE_WINDOW), 0 for none.
[[nodiscard]] unsigned long active_window();
// Moves the pointer there (and waits until it has moved); then clicks
// `button` (1 left, 3 right).
void move_pointer(int x, int y);
void click_at(int x, int y, int button = 1);
// Presses and releases keys in xdotool's notation ("shift+F10").
void press_keys(const std::string &keys);
// A PNG of the whole screen; false when it could not be taken.
bool screenshot(const std::string &path);
// Where a screenshot called `name` goes: build/screenshots/<name>.png.
[[nodiscard]] std::string screenshot_path(const std::string &name);
// The colour of one pixel of a PNG as "r,g,b".
[[nodiscard]] std::optional<std::vector<int>> pixel(const std::string &png, int x, int y);

// A desktop program (argv[0] looked up on PATH) started by a test and
// stopped by PID when it goes.
class BackgroundTool {
public:
  explicit BackgroundTool(const std::vector<std::string> &argv);
  ~BackgroundTool();
  BackgroundTool(const BackgroundTool &) = delete;
  BackgroundTool &operator=(const BackgroundTool &) = delete;

private:
  int pid_ = 0;
};

// A compositor (xcompmgr).
class Compositor : public BackgroundTool {
public:
  Compositor() : BackgroundTool({"xcompmgr"}) {}
};

// An XEmbed tray host (trayer) at the top right of the screen.
class TrayHost : public BackgroundTool {
public:
  TrayHost() : BackgroundTool({"trayer", "--edge", "top", "--align", "right"}) {}
};

} // namespace gtk_test
