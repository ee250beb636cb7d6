/*
 * Scans HTML for the first inline code: a script without src, a style element, a style attribute
 * or an attribute whose name starts with "on". It returns a description with the line it starts
 * on, or nothing. Comments, end tags, doctypes and processing instructions are skipped. The
 * contents of script, style, title and textarea elements are skipped up to their closing tag, so
 * nothing inside them is taken for a tag.
 */
#include "inline_code.hpp"

#include <algorithm>
#include <vector>

#include "text.hpp"

namespace rvt::embed {
namespace {

struct Attribute {
  std::string name; // lower case
  // Where the attribute name starts in the HTML, for its line number.
  std::size_t offset;
};

struct StartTag {
  std::string name; // lower case
  std::vector<Attribute> attributes;
  std::size_t end; // just after '>'
};

// A missing marker moves to the end of the HTML, so an unterminated construct ends the scan.
std::size_t skip_past(std::string_view html, std::size_t from, std::string_view marker) {
  const auto found = html.find(marker, from);
  return found == std::string_view::npos ? html.size() : found + marker.size();
}

// Parses the start tag whose '<' is at `at` (followed by a letter).
StartTag parse_start_tag(std::string_view html, std::size_t at) {
  StartTag tag;
  std::size_t i = at + 1;
  const auto name_start = i;
  while (i < html.size() && !is_markup_space(html[i]) && html[i] != '/' && html[i] != '>')
    ++i;
  tag.name = ascii_lower(html.substr(name_start, i - name_start));
  while (i < html.size() && html[i] != '>') {
    if (is_markup_space(html[i]) || html[i] == '/') {
      ++i;
      continue;
    }
    const auto attribute_start = i;
    while (i < html.size() && !is_markup_space(html[i]) && html[i] != '/' && html[i] != '>' &&
           html[i] != '=')
      ++i;
    // Recorded even with no value, so a bare attribute such as onclick is still found.
    tag.attributes.push_back(
        {ascii_lower(html.substr(attribute_start, i - attribute_start)), attribute_start});
    while (i < html.size() && is_markup_space(html[i]))
      ++i;
    // No '=' means the attribute has no value.
    if (i >= html.size() || html[i] != '=')
      continue;
    ++i;
    while (i < html.size() && is_markup_space(html[i]))
      ++i;
    if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
      // A quoted value is skipped past its matching quote, so a '>' inside quotes does not end the
      // tag.
      i = skip_past(html, i + 1, std::string_view(&html[i], 1));
    } else {
      while (i < html.size() && !is_markup_space(html[i]) && html[i] != '>')
        ++i;
    }
  }
  // An unterminated tag ends at the end of the HTML.
  tag.end = std::min(i + 1, html.size());
  return tag;
}

// Where the raw text of a script, style, title or textarea element ends.
std::size_t raw_text_end(std::string_view html, std::size_t from, std::string_view name) {
  const auto closing = "</" + std::string(name);
  // Lower-cased so that a closing tag in capitals also matches.
  const auto rest = ascii_lower(html.substr(from));
  const auto found = rest.find(closing);
  return found == std::string::npos ? html.size() : from + found;
}

std::string at_line(std::string_view html, std::size_t offset) {
  // Lines count from 1 and grow by one for each line feed before the offset.
  const auto line = 1 + std::count(html.begin(), html.begin() + static_cast<long>(offset), '\n');
  return " at line " + std::to_string(line);
}

std::optional<std::string> inline_code_of(std::string_view html, std::size_t at,
                                          const StartTag &tag) {
  const auto has = [&](std::string_view name) {
    return std::ranges::any_of(tag.attributes, [&](const Attribute &a) { return a.name == name; });
  };
  // A script with src passes whatever its content. A style element is always reported.
  if (tag.name == "script" && !has("src"))
    return "inline script element" + at_line(html, at);
  if (tag.name == "style")
    return "style element" + at_line(html, at);
  // Attributes are checked in document order and the first match wins.
  for (const auto &attribute : tag.attributes) {
    if (attribute.name == "style")
      return "style attribute" + at_line(html, attribute.offset);
    if (attribute.name.starts_with("on"))
      return "event handler attribute \"" + attribute.name + "\"" + at_line(html, attribute.offset);
  }
  return std::nullopt;
}

} // namespace

std::optional<std::string> find_inline_code(std::string_view html) {
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    // A comment is skipped whole, even if it holds tags.
    if (html.substr(i).starts_with("<!--")) {
      i = skip_past(html, i + 4, "-->");
    } else if (i + 1 < html.size() && std::isalpha(static_cast<unsigned char>(html[i + 1]))) {
      const auto tag = parse_start_tag(html, i);
      if (auto found = inline_code_of(html, i, tag))
        return found;
      const bool raw = tag.name == "script" || tag.name == "style" || tag.name == "title" ||
                       tag.name == "textarea";
      // After a raw-text element, the scan resumes past the '>' of its closing tag.
      i = raw ? raw_text_end(html, tag.end, tag.name) : tag.end;
      if (raw)
        i = skip_past(html, i, ">");
    } else if (const auto rest = html.substr(i);
               rest.starts_with("</") || rest.starts_with("<!") || rest.starts_with("<?")) {
      i = skip_past(html, i, ">"); // end tag, doctype or processing instruction
    } else {
      // A '<' followed by anything else, such as a space, is ordinary text.
      ++i; // a '<' that starts no tag
    }
  }
  return std::nullopt;
}

} // namespace rvt::embed
