#pragma once

#include <chrono>
#include <memory>

namespace shell {

// Monotonic time and sleeping, behind a seam so that tests can drive the
// delayed actions with a manual clock instead of real time.
class Clock {
public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;
  [[nodiscard]] virtual TimePoint now() const = 0;
  // Blocks the calling thread until now() has advanced by at least `d`.
  virtual void sleep_for(Duration d) const = 0;
};

[[nodiscard]] std::shared_ptr<Clock> system_clock();

} // namespace shell
