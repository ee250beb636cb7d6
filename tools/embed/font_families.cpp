#include "font_families.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "text.hpp"

namespace rvt::embed {
namespace {

// CSS's generic families and the keywords a font-family value may be: no
// family of their own.
constexpr std::array<std::string_view, 17> not_families{
    "serif",    "sans-serif",    "monospace",    "cursive",    "fantasy", "system-ui",
    "ui-serif", "ui-sans-serif", "ui-monospace", "ui-rounded", "emoji",   "math",
    "fangsong", "inherit",       "initial",      "unset",      "revert"};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_markup_space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_markup_space(text.back()))
    text.remove_suffix(1);
  return text;
}

// The text with /* comments */ taken out.
std::string without_comments(std::string_view css) {
  std::string out;
  while (!css.empty()) {
    const auto start = css.find("/*");
    out += css.substr(0, start);
    if (start == std::string_view::npos)
      break;
    const auto end = css.find("*/", start + 2);
    css = end == std::string_view::npos ? std::string_view{} : css.substr(end + 2);
  }
  return out;
}

struct Declaration {
  std::string property; // as written: custom property names are case-sensitive
  std::string value;
};

// Every "property: value" between braces or semicolons; selectors and
// at-rule preludes never hold a colon followed by a semicolon-ended value
// inside a block, so they are skipped with the text before a '{'.
std::vector<Declaration> declarations_of(const std::string &css) {
  std::vector<Declaration> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= css.size(); ++i) {
    if (i < css.size() && css[i] != ';' && css[i] != '{' && css[i] != '}')
      continue;
    const std::string_view piece(css.data() + start, i - start);
    start = i + 1;
    if (i < css.size() && css[i] == '{')
      continue; // a selector or an at-rule's prelude
    const auto colon = piece.find(':');
    if (colon == std::string_view::npos)
      continue;
    auto value = trimmed(piece.substr(colon + 1));
    if (const auto important = ascii_lower(value).rfind("!important");
        important != std::string::npos)
      value = trimmed(value.substr(0, important));
    out.push_back({std::string(trimmed(piece.substr(0, colon))), std::string(value)});
  }
  return out;
}

// The comma-separated items of a value, outside quotes and parentheses.
std::vector<std::string_view> items_of(std::string_view value) {
  std::vector<std::string_view> out;
  int depth = 0;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= value.size(); ++i) {
    const char c = i < value.size() ? value[i] : ',';
    if (quote) {
      quote = c == quote ? 0 : quote;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      depth = std::max(0, depth - 1);
    } else if (c == ',' && depth == 0) {
      out.push_back(trimmed(value.substr(start, i - start)));
      start = i + 1;
    }
  }
  return out;
}

// The custom property that a "var(--name)" or "var(--name, fallback)" item
// names, or an empty view.
std::string_view var_name(std::string_view item) {
  if (!ascii_lower(item).starts_with("var(") || !item.ends_with(')'))
    return {};
  const auto inside = item.substr(4, item.size() - 5);
  return trimmed(inside.substr(0, inside.find(',')));
}

std::string unquoted(std::string_view item) {
  if (item.size() >= 2 && (item.front() == '"' || item.front() == '\'') &&
      item.back() == item.front())
    return std::string(item.substr(1, item.size() - 2));
  // An unquoted name is its identifiers joined by single spaces.
  std::string out;
  for (const char c : item) {
    if (is_markup_space(c)) {
      if (!out.empty() && out.back() != ' ')
        out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

void add_family(std::vector<std::string> &families, std::string name) {
  if (name.empty() || std::ranges::find(not_families, ascii_lower(name)) != not_families.end())
    return;
  if (std::ranges::find(families, name) == families.end())
    families.push_back(std::move(name));
}

} // namespace

std::vector<std::string> font_families_named(std::string_view css) {
  const auto declarations = declarations_of(without_comments(css));
  // Every value of each custom property: which one applies depends on the
  // element, so each names families the pages may ask for.
  std::multimap<std::string, std::string_view, std::less<>> custom;
  for (const auto &declaration : declarations)
    if (declaration.property.starts_with("--"))
      custom.emplace(declaration.property, declaration.value);

  std::vector<std::string> families;
  for (const auto &declaration : declarations) {
    if (ascii_lower(declaration.property) != "font-family")
      continue;
    for (const auto item : items_of(declaration.value)) {
      const auto name = var_name(item);
      if (name.empty()) {
        add_family(families, unquoted(item));
        continue;
      }
      const auto [first, last] = custom.equal_range(std::string(name));
      for (auto it = first; it != last; ++it)
        for (const auto inner : items_of(it->second))
          add_family(families, unquoted(inner));
    }
  }
  return families;
}

void add_font_families(std::vector<std::string> &families, const std::vector<std::string> &more) {
  for (const auto &family : more)
    add_family(families, family);
}

} // namespace rvt::embed
