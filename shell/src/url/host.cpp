// Hosts after the WHATWG URL Standard: domains, IPv4 and IPv6 addresses.
#include "host.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "ascii.hpp"
#include "percent_decode.hpp"

namespace shell::url {
namespace {

// Bytes that make a domain invalid; the explicit length keeps the leading NUL, where a plain
// literal would end.
constexpr std::string_view forbidden_host_points = std::string_view("\0\t\n\r #/:<>?@[\\]^|", 18);

// --- IPv4 -----------------------------------------------------------------

std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty())
    return std::nullopt;
  unsigned radix = 10;
  // The prefix picks the radix: "0x1F" is 31, "017" is octal 15, "0x" alone is 0, while a lone "0"
  // stays decimal.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    const bool valid = radix == 16 ? is_hex(c) : is_digit(c) && (radix == 10 || c < '8');
    if (!valid)
      return std::nullopt;
    // Clamping at 2^40 keeps value * radix from overflowing on long digit runs, and every clamped
    // value still fails the range checks in parse_ipv4.
    value = std::min<std::uint64_t>(value * radix + static_cast<unsigned>(hex_value(c)),
                                    std::uint64_t{1} << 40); // far past any valid part
  }
  return value;
}

// Always yields at least one part, an empty one for empty text, so callers may take back()
// unchecked; "a..b" gives "a", "", "b".
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos)
      return parts;
    start = end + 1;
  }
}

// Decides whether a host must be read as IPv4: the last label, after dropping one trailing empty
// label, is all decimal or "0x" plus hex, so "a.0x1f." is true and "a.1f" false.
bool ends_in_a_number(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1)
      return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (!last.empty() && std::ranges::all_of(last, is_digit))
    return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         std::ranges::all_of(last.substr(2), is_hex);
}

// Up to four numbers, and the last fills all remaining bytes, so "0x7f.1" is 127 and 1 and becomes
// 127.0.0.1.
std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty() && parts.size() > 1)
    parts.pop_back();
  if (parts.size() > 4)
    return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number)
      return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255)
      return std::nullopt;
  // With n numbers the last must fit in 5 - n bytes: below 256 for four numbers, below 2^32 for
  // one.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size()))))
    return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// --- IPv6 -----------------------------------------------------------------

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  // piece is the next 16-bit slot to fill, and compress is the slot after a "::"; pieces parsed
  // after it are shifted to the end afterwards.
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return k < input.size() ? input[k] : '\0'; };
  if (at(0) == ':') {
    if (at(1) != ':')
      return std::nullopt;
    i = 2;
    compress = ++piece;
  }
  while (i < input.size()) {
    if (piece == 8)
      return std::nullopt;
    // A colon here directly follows one already consumed after a piece, so it forms a "::", and a
    // second one fails.
    if (input[i] == ':') {
      if (compress)
        return std::nullopt;
      ++i;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && i < input.size() && is_hex(input[i])) {
      value = value * 16 + static_cast<unsigned>(hex_value(input[i++]));
      ++length;
    }
    // A dot after the hex digits starts an embedded IPv4 address, which needs two free pieces, so
    // piece at most 6; the scan restarts at those digits and reads them as decimal.
    if (at(i) == '.') {
      if (length == 0 || piece > 6)
        return std::nullopt;
      i -= length;
      int numbers_seen = 0;
      while (i < input.size()) {
        if (numbers_seen > 0) {
          if (input[i] != '.' || numbers_seen >= 4)
            return std::nullopt;
          ++i;
        }
        if (!is_digit(at(i)))
          return std::nullopt;
        std::optional<unsigned> part;
        while (is_digit(at(i))) {
          const unsigned digit = static_cast<unsigned>(input[i++] - '0');
          if (part == 0u)
            return std::nullopt; // a leading zero
          part = part.value_or(0) * 10 + digit;
          if (*part > 255)
            return std::nullopt;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
        if (++numbers_seen == 2 || numbers_seen == 4)
          ++piece;
      }
      if (numbers_seen != 4)
        return std::nullopt;
      break;
    }
    if (at(i) == ':') {
      if (++i == input.size())
        return std::nullopt;
    } else if (i < input.size()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    std::size_t swaps = piece - *compress;
    // For "1::2" compress is 2 and piece 3, so one swap moves 2 from slot 2 to slot 7, giving
    // 1:0:0:0:0:0:0:2.
    for (piece = 7; piece != 0 && swaps > 0; --piece, --swaps)
      std::swap(address[piece], address[*compress + swaps - 1]);
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8> &address) {
  // The first longest run of two or more zero pieces becomes "::".
  std::size_t best_start = 8, best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && address[j] == 0)
      ++j;
    // Only a strictly longer run replaces the best, so the first of equal runs wins; starting
    // best_length at 1 writes a lone zero as "0".
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < 8; ++i) {
    // For [0,0,1,0,0,0,1,0] the run at 3 wins, giving "0:0:1::1:0"; a leading run writes "::"
    // itself, while a trailing run adds one ":" after the previous piece's, e.g. "1::".
    if (i == best_start) {
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    std::string piece;
    for (unsigned value = address[i]; value != 0 || piece.empty(); value >>= 4)
      piece.insert(piece.begin(), digits[value & 15]);
    out += piece;
    if (i != 7)
      out += ':';
  }
  return out;
}

} // namespace

std::optional<std::string> parse_host(std::string_view input) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']'))
      return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address)
      return std::nullopt;
    return "[" + serialize_ipv6(*address) + "]";
  }
  // Domain to ASCII for ASCII input is lower-casing; internationalised names
  // (non-ASCII after decoding) are not supported and fail.
  const auto domain = lower(percent_decode(input));
  // Runs on the decoded, lower-cased text, so "%25" turns into a rejected "%" and any escape that
  // produces a non-ASCII byte fails.
  const bool forbidden = std::ranges::any_of(domain, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte >= 0x7f || c == '%' ||
           forbidden_host_points.find(c) != std::string_view::npos;
  });
  if (domain.empty() || forbidden)
    return std::nullopt;
  // A domain whose last label is numeric must be a valid IPv4 address; "foo.1" fails instead of
  // staying a domain.
  if (ends_in_a_number(domain))
    return parse_ipv4(domain);
  return domain;
}

} // namespace shell::url
