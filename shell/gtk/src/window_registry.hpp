#pragma once

// The program's live windows, and who wants to hear when one that takes the
// focus shows or hides. Main thread only.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace shell::gtk {

class WebviewWindow;

class WindowRegistry : public std::enable_shared_from_this<WindowRegistry> {
public:
  void add(WebviewWindow *window) { windows_.push_back(window); }
  void remove(WebviewWindow *window) { std::erase(windows_, window); }
  // In the order in which they were added.
  [[nodiscard]] auto begin() const { return windows_.begin(); }
  [[nodiscard]] auto end() const { return windows_.end(); }

  // Calls `changed` after a focus-taking window showed or hid, until the
  // returned handle is dropped.
  [[nodiscard]] std::shared_ptr<void> observe(std::function<void()> changed);
  void focus_window_shown_or_hidden() const;

private:
  std::vector<WebviewWindow *> windows_;
  std::map<unsigned, std::function<void()>> observers_;
  unsigned next_observer_ = 0;
};

} // namespace shell::gtk
