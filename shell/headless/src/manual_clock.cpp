/*
 * ManualClock moves time only through advance. sleep_for blocks until the time reaches its wake
 * point and counts itself in sleepers_ meanwhile, so a test can call wait_for_sleepers before
 * advancing. Every change notifies all waiters on one condition variable.
 */
#include "shell/headless/platform.hpp"

namespace shell::headless {

Clock::TimePoint ManualClock::now() const {
  const std::lock_guard lock(mutex_);
  return now_;
}

void ManualClock::sleep_for(Duration d) const {
  std::unique_lock lock(mutex_);
  const TimePoint wake = now_ + d;
  // A zero or negative duration returns at once and is never counted as a sleeper.
  if (now_ >= wake)
    return;
  ++sleepers_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return now_ >= wake; });
  --sleepers_;
  changed_.notify_all();
}

void ManualClock::advance(Duration d) {
  const std::lock_guard lock(mutex_);
  now_ += d;
  changed_.notify_all();
}

bool ManualClock::wait_for_sleepers(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return sleepers_ >= count; });
}

std::size_t ManualClock::sleepers() const {
  const std::lock_guard lock(mutex_);
  return sleepers_;
}

} // namespace shell::headless
