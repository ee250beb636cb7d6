/*
 * Lets a request be answered only once. Every copy of a Reply shares one channel; whichever of
 * resolve or reject runs first takes the sink under the mutex, and any later answer finds it empty
 * and is ignored.
 */
#include <mutex>

#include "shell/ipc.hpp"

namespace shell {

struct Reply::Channel {
  std::mutex mutex;
  Sink sink; // emptied by the first answer
};

Reply::Reply(Sink sink) : channel_(std::make_shared<Channel>()) {
  channel_->sink = std::move(sink);
}

namespace {
Reply::Sink take_sink(std::mutex &mutex, Reply::Sink &sink) {
  const std::lock_guard lock(mutex);
  return std::exchange(sink, nullptr);
}
} // namespace

void Reply::resolve(Json value) const {
  // The sink is called after the lock is released.
  if (auto sink = take_sink(channel_->mutex, channel_->sink))
    sink(true, std::move(value));
}

void Reply::reject(Json value) const {
  if (auto sink = take_sink(channel_->mutex, channel_->sink))
    sink(false, std::move(value));
}

bool Reply::answered() const {
  const std::lock_guard lock(channel_->mutex);
  return !channel_->sink;
}

} // namespace shell
