/*
 * Turns names and bytes into C++ source text for generated files. split_symbol checks and splits a
 * qualified name, string_literal escapes text into a literal, byte_array writes a constexpr array,
 * and open_namespace/close_namespace wrap code in the symbol's namespace, or in nothing when it
 * has none.
 */
#include "source_writer.hpp"

#include <cctype>

namespace rvt::embed {
namespace {

bool is_identifier(std::string_view part) {
  // An identifier is non-empty, does not start with a digit, and holds only letters, digits and
  // '_'.
  if (part.empty() || std::isdigit(static_cast<unsigned char>(part.front())))
    return false;
  for (const char c : part)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      return false;
  return true;
}

} // namespace

std::expected<QualifiedName, std::string> split_symbol(std::string_view symbol) {
  QualifiedName result;
  // Each "::"-separated part is checked. "a::b::name" gives space "a::b" and name "name"; "a::" or
  // "::a" fails because it has an empty part.
  for (std::string_view rest = symbol;;) {
    const auto end = rest.find("::");
    const auto part = rest.substr(0, end);
    if (!is_identifier(part))
      return std::unexpected("not a C++ name: \"" + std::string(symbol) + "\"");
    if (end == std::string_view::npos) {
      result.name = part;
      return result;
    }
    if (!result.space.empty())
      result.space += "::";
    result.space += part;
    rest = rest.substr(end + 2);
  }
}

std::string string_literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7f && c != '?') { // '?' could start a trigraph
      out += c;
    } else {
      // Always three octal digits, so a digit that follows cannot extend the escape. For example,
      // a line feed (10) becomes "\012".
      out += '\\';
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
    }
  }
  return out + "\"";
}

std::string byte_array(std::string_view variable, std::span<const std::uint8_t> bytes) {
  std::string out = "constexpr std::uint8_t " + std::string(variable) + "[] = {";
  if (bytes.empty())
    out += "0";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // i == 0 also starts a new line, so the values come 24 to a line below the declaration.
    out += i % 24 == 0 ? "\n  " : " ";
    out += std::to_string(bytes[i]);
    out += ',';
  }
  return out + "\n};\n";
}

std::string open_namespace(const QualifiedName &symbol) {
  return symbol.space.empty() ? std::string{} : "namespace " + symbol.space + " {\n";
}

std::string close_namespace(const QualifiedName &symbol) {
  return symbol.space.empty() ? std::string{} : "} // namespace " + symbol.space + "\n";
}

} // namespace rvt::embed
