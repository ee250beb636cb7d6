#pragma once

#include <expected>
#include <string>

namespace shell {

// The one error type of the shell's API: a message fit to hand to a page or
// to print. Exceptions never cross the API; every fallible call returns
// Result<T>.
struct Error {
  std::string message;
};

template <class T> using Result = std::expected<T, Error>;

[[nodiscard]] inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

// Marks a result that a handler deliberately drops.
template <class T> inline void ignore(const Result<T> &) noexcept {}

} // namespace shell
