/*
 * The app's managed state: one shared object per type, keyed by type_index and guarded by the
 * runtime's state mutex. Helpers here look a state up and turn a type into a readable name for the
 * fatal error raised when it is missing.
 */
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "runtime.hpp"
#include "shell/fatal.hpp"

namespace shell::detail {

void state_missing(std::string_view type_name) noexcept {
  fatal(std::string("state() called before manage() for ") + std::string(type_name));
}

std::string type_name(const std::type_info &type) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  // Falls back to the mangled name when demangling fails; unique_ptr frees the buffer with
  // std::free.
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

void *find_state(const Runtime &runtime, std::type_index type) {
  const std::lock_guard lock(runtime.state_mutex);
  const auto found = runtime.states.find(type);
  return found == runtime.states.end() ? nullptr : found->second.get();
}

} // namespace shell::detail

namespace shell {

bool AppHandle::manage_erased(std::type_index type, std::shared_ptr<void> value) const {
  const std::lock_guard lock(runtime_->state_mutex);
  // When the type is already managed, the first value is kept and this returns false; the Builder
  // version below ignores that result.
  return runtime_->states.emplace(type, std::move(value)).second;
}

void Builder::manage_erased(std::type_index type, std::shared_ptr<void> value) {
  const std::lock_guard lock(runtime_->state_mutex);
  runtime_->states.emplace(type, std::move(value));
}

} // namespace shell
