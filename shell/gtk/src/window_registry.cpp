#include "window_registry.hpp"

namespace shell::gtk {

std::shared_ptr<void> WindowRegistry::observe(std::function<void()> changed) {
  const unsigned id = next_observer_++;
  observers_.emplace(id, std::move(changed));
  // The handle owns nothing; dropping it takes the observer out.
  return {nullptr, [registry = weak_from_this(), id](void *) {
            if (const auto self = registry.lock()) {
              self->observers_.erase(id);
            }
          }};
}

void WindowRegistry::focus_window_shown_or_hidden() const {
  // A copy: an observer may leave while it is told.
  const auto observers = observers_;
  for (const auto &[id, changed] : observers) {
    changed();
  }
}

} // namespace shell::gtk
