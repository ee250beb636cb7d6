#pragma once

// Helpers for writing the generated C++ sources of the embed steps.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace rvt::embed {

// A C++ name such as "a::b::name", split into its namespace ("a::b", maybe
// empty) and its own identifier ("name").
struct QualifiedName {
  std::string space;
  std::string name;
};

[[nodiscard]] std::expected<QualifiedName, std::string> split_symbol(std::string_view symbol);

// `text` as a C++ string literal, every byte outside printable ASCII escaped.
[[nodiscard]] std::string string_literal(std::string_view text);

// "constexpr std::uint8_t NAME[] = {...};" (one zero byte for empty data,
// since C++ has no empty arrays; the caller keeps the real size).
[[nodiscard]] std::string byte_array(std::string_view variable,
                                     std::span<const std::uint8_t> bytes);

// "namespace a::b {" / "} // namespace a::b", or nothing for the global one.
[[nodiscard]] std::string open_namespace(const QualifiedName &symbol);
[[nodiscard]] std::string close_namespace(const QualifiedName &symbol);

} // namespace rvt::embed
