/*
 * Builds and parses the message a second launch sends to the running instance, and names the
 * socket it travels on. encode_message joins cwd and arguments with NUL bytes, and decode_message
 * splits them back apart. decode_message runs every piece through utf8_lossy, which walks the text
 * one sequence at a time with utf8_sequence and writes U+FFFD for each ill-formed one. is_utf8 is
 * utf8_lossy compared against its own input.
 */
#include "second_launch.hpp"

#include <algorithm>
#include <cstdint>

namespace shell::plugins::detail {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
// On failure `valid_prefix` is the length of the maximal subpart to replace.
std::size_t utf8_sequence(std::string_view text, std::size_t &valid_prefix) {
  // byte(i) does no bounds check; the loop below tests i < text.size() before each read past the
  // lead, and utf8_lossy only calls this with non-empty text.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  valid_prefix = 1;
  if (lead < 0x80)
    return 1;
  std::size_t length = 0;
  // Only the second byte gets a narrowed range; the third and fourth always take 0x80..0xbf.
  // Example: E0 80 80 fails at the second byte, since 0x80 is below 0xa0.
  std::uint8_t low = 0x80, high = 0xbf; // range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    low = lead == 0xe0 ? 0xa0 : 0x80;  // no overlong forms
    high = lead == 0xed ? 0x9f : 0xbf; // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    low = lead == 0xf0 ? 0x90 : 0x80;
    high = lead == 0xf4 ? 0x8f : 0xbf; // nothing past U+10FFFF
  } else {
    // Leads 0x80..0xc1 and 0xf5..0xff end up here with valid_prefix still 1, so exactly one byte
    // is replaced.
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const bool in_range =
        i < text.size() && byte(i) >= (i == 1 ? low : 0x80) && byte(i) <= (i == 1 ? high : 0xbf);
    if (!in_range)
      return 0;
    // valid_prefix grows with each accepted continuation byte. Example: E2 82 followed by 'A'
    // fails at i = 2 with valid_prefix 2, so both bytes become one U+FFFD and scanning resumes at
    // 'A'.
    valid_prefix = i + 1;
  }
  return length;
}

std::vector<std::string> split_arguments(std::string_view text) {
  std::vector<std::string> args;
  // Empty text gives no arguments, but "a\0" gives "a" and "", because each NUL starts a new
  // piece.
  if (text.empty())
    return args;
  for (std::size_t start = 0;;) {
    // With no NUL left, end is npos, and substr clamps the huge count to the rest of the text.
    const auto end = text.find('\0', start);
    args.push_back(utf8_lossy(text.substr(start, end - start)));
    if (end == std::string_view::npos)
      return args;
    start = end + 1;
  }
}

} // namespace

std::string socket_path_for(std::string_view identifier) {
  std::string name(identifier);
  std::ranges::replace(name, '.', '_');
  std::ranges::replace(name, '-', '_');
  // Example: "com.my-app" gives "/tmp/com_my_app_si.sock". Identifiers that differ only in '.',
  // '-' or '_' map to the same path.
  return "/tmp/" + name + "_si.sock";
}

std::string encode_message(const SecondLaunch &launch) {
  std::string message = launch.cwd;
  // decode_message splits at the first NUL pair, so cwd and arguments come back intact only when
  // cwd holds no NUL byte. With no arguments the message ends right after the pair.
  message.append(2, '\0');
  for (std::size_t i = 0; i < launch.args.size(); ++i) {
    if (i > 0)
      message += '\0';
    message += launch.args[i];
  }
  return message;
}

std::optional<SecondLaunch> decode_message(std::string_view message) {
  // Example: "/home\0\0prog\0-x" decodes to cwd "/home" and args {"prog", "-x"}.
  const auto separator = message.find(std::string_view("\0\0", 2));
  if (separator == std::string_view::npos)
    return std::nullopt;
  return SecondLaunch{utf8_lossy(message.substr(0, separator)),
                      split_arguments(message.substr(separator + 2))};
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    std::size_t valid_prefix = 0;
    if (const auto length = utf8_sequence(text, valid_prefix); length > 0) {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    } else {
      out += "\xef\xbf\xbd";
      // Only the maximal valid prefix is skipped, always at least one byte, so the byte that broke
      // the sequence is tried again as a new lead.
      text.remove_prefix(valid_prefix);
    }
  }
  return out;
}

bool is_utf8(std::string_view text) {
  // Well-formed input passes through byte for byte, so any replacement makes the two strings
  // differ.
  return utf8_lossy(text) == text;
}

} // namespace shell::plugins::detail
