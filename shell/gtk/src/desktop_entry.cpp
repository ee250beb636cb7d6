/*
 * Builds the text of a start-at-login Desktop Entry file. The Exec command is made by quoting each
 * argument that is empty or holds a reserved character, then doubling every percent sign, then
 * escaping the whole line as a string value. autostart_entry joins that with the fixed keys.
 */
#include "desktop_entry.hpp"

namespace shell::gtk {

namespace {

// Characters that make an argument need quotes in Exec.
constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";

std::string quote_argument(std::string_view argument) {
  // An empty argument is quoted too, giving "", so it still stands as one argument.
  if (!argument.empty() && argument.find_first_of(reserved) == std::string_view::npos)
    return std::string(argument);
  std::string quoted = "\"";
  for (const char c : argument) {
    // Inside the quotes only these four characters take a backslash: a$b becomes "a\$b", and
    // string escaping later turns that backslash into two.
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string without_field_codes(std::string_view text) {
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == '%')
      out += '%';
  }
  return out;
}

} // namespace

std::string escape_string_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    switch (const char c = value[i]) {
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\r':
      out += "\\r";
      break;
    case ' ':
      out += i == 0 ? "\\s" : " ";
      break;
    default:
      out += c;
    }
  }
  return out;
}

std::string exec_value(std::string_view program, const std::vector<std::string> &args) {
  std::string command = quote_argument(program);
  for (const auto &arg : args) {
    command += ' ';
    command += quote_argument(arg);
  }
  // String escaping comes last, so the backslashes it adds are neither quoted nor tested for field
  // codes.
  return escape_string_value(without_field_codes(command));
}

std::string autostart_entry(std::string_view name, std::string_view program,
                            const std::vector<std::string> &args) {
  std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=";
  entry += escape_string_value(name);
  entry += "\nExec=";
  entry += exec_value(program, args);
  entry += "\nTerminal=false\nStartupNotify=false\nX-GNOME-Autostart-enabled=true\n";
  return entry;
}

} // namespace shell::gtk
