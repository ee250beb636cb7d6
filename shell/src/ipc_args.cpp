/*
 * Reads typed arguments out of an Invocation and builds the error text for missing or mistyped
 * ones. arg_value finds a key in a JSON object payload. typed_arg checks the value with a Json
 * member predicate before converting it. describe_json and quoted render the offending value for
 * the message.
 */
#include "shell/ipc.hpp"
#include "text.hpp"

namespace shell {

using detail::cat;

namespace {

std::string hex_escape(unsigned char c) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "\\u{";
  if (c >= 16)
    out += digits[c / 16];
  out += digits[c % 16];
  return out + "}";
}

// A string the way the JSON reader quotes it in its messages.
std::string quoted(const std::string &text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\0':
      out += "\\0";
      break;
    default:
      // Other control bytes and DEL become hex escapes; bytes of 0x80 and above are copied
      // unchanged.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
        out += hex_escape(static_cast<unsigned char>(c));
      else
        out += c;
    }
  }
  return out + "\"";
}

Error invalid_args(const Invocation &inv, std::string_view key, std::string_view reason) {
  return Error{cat({"invalid args `", key, "` for command `", inv.command, "`: ", reason})};
}

template <class T>
Result<T> typed_arg(const Invocation &inv, std::string_view key, bool (Json::*is_type)() const,
                    std::string_view expected) {
  auto value = arg_value(inv, key);
  if (!value)
    return std::unexpected(value.error());
  // Calls the member predicate on the found value, such as Json::is_string for arg_string.
  if (!((*value).*is_type)())
    return std::unexpected(invalid_args(
        inv, key, cat({"invalid type: ", describe_json(*value), ", expected ", expected})));
  // The conversion comes only after the check, so get<T> always sees the matching JSON type.
  return value->template get<T>();
}

} // namespace

std::string describe_json(const Json &value) {
  switch (value.type()) {
  case Json::value_t::null:
    return "null";
  case Json::value_t::boolean:
    // Example message: "invalid type: boolean `true`, expected a string".
    return cat({"boolean `", value.get<bool>() ? "true" : "false", "`"});
  case Json::value_t::number_integer:
  case Json::value_t::number_unsigned:
    return cat({"integer `", value.dump(), "`"});
  case Json::value_t::number_float:
    return cat({"floating point `", value.dump(), "`"});
  case Json::value_t::string:
    return "string " + quoted(value.get<std::string>());
  case Json::value_t::array:
  case Json::value_t::binary:
    // Arrays and binary values are both described as "sequence", while objects and discarded
    // values fall through to "map".
    return "sequence";
  case Json::value_t::object:
  case Json::value_t::discarded:
    break;
  }
  return "map";
}

Result<Json> arg_value(const Invocation &inv, std::string_view key) {
  // A bytes payload has no keys, so every named lookup fails with this message.
  if (std::holds_alternative<Bytes>(inv.payload))
    return std::unexpected(invalid_args(inv, key,
                                        cat({"command ", inv.command, " expected a value for key ",
                                             key, " but the IPC call used a bytes payload"})));
  const auto &args = std::get<Json>(inv.payload);
  // A JSON payload that is not an object, such as an array, is treated as missing the key.
  if (args.is_object()) {
    if (const auto member = args.find(key); member != args.end())
      return *member;
  }
  return std::unexpected(
      invalid_args(inv, key, cat({"command ", inv.command, " missing required key ", key})));
}

Result<bool> arg_bool(const Invocation &inv, std::string_view key) {
  return typed_arg<bool>(inv, key, &Json::is_boolean, "a boolean");
}

Result<std::string> arg_string(const Invocation &inv, std::string_view key) {
  return typed_arg<std::string>(inv, key, &Json::is_string, "a string");
}

} // namespace shell
