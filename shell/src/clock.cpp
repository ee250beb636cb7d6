/*
 * Supplies the default Clock, which reads steady_clock and really sleeps the calling thread.
 * system_clock returns a new instance on each call.
 */
#include "shell/clock.hpp"

#include <thread>

namespace shell {

namespace {
class SystemClock final : public Clock {
public:
  [[nodiscard]] TimePoint now() const override { return std::chrono::steady_clock::now(); }
  void sleep_for(Duration d) const override { std::this_thread::sleep_for(d); }
};
} // namespace

std::shared_ptr<Clock> system_clock() {
  return std::make_shared<SystemClock>();
}

} // namespace shell
