#include "utf8_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace radio_velmora_tray {
namespace {

TEST(TrimWhiteSpace, RemovesEveryWhiteSpaceCharacterAtBothEndsOnly) {
  const char *white[] = {"\t",     "\n",     "\v",     "\f",     "\r",     " ",
                         "\u0085", "\u00A0", "\u1680", "\u2000", "\u2005", "\u200A",
                         "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
  for (const char *w : white) {
    const std::string text = std::string(w) + "a" + w + "b" + w;
    EXPECT_EQ(trim_white_space(text), std::string("a") + w + "b") << "around U+" << w;
    EXPECT_EQ(trim_white_space(std::string(w) + w), "");
  }
}

TEST(TrimWhiteSpace, KeepsCharactersOutsideTheProperty) {
  // Zero width space, word joiner, byte order mark and a malformed byte are
  // not white space.
  for (const std::string text : {"\u200Bx\u200B", "\u2060x", "x\uFEFF", "\xC2x\xA0"})
    EXPECT_EQ(trim_white_space(text), text);
}

TEST(CodePoints, CountAndCutByCharacters) {
  struct Case {
    std::string text;
    std::size_t count;
    std::string first_two;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"ab", 2, "ab"},
      {"żółw", 4, "żó"},
      {"\U0001F3B5\U0001F3B6x", 3, "\U0001F3B5\U0001F3B6"},
      // Malformed bytes count one each: a lone continuation byte, a cut
      // sequence, an overlong form and a surrogate.
      {"\x80\x80", 2, "\x80\x80"},
      {"\xE2\x82", 2, "\xE2\x82"},
      {"\xC0\xAFz", 3, "\xC0\xAF"},
      {"\xED\xA0\x80", 3, "\xED\xA0"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(count_code_points(c.text), c.count) << c.text;
    EXPECT_EQ(first_code_points(c.text, 2), c.first_two) << c.text;
  }
}

} // namespace
} // namespace radio_velmora_tray
