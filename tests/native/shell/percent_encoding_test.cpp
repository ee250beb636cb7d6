// The named percent-encode sets, over every printable ASCII character.
#include <gtest/gtest.h>

#include <string>

#include "shell/percent_encoding.hpp"

namespace {

using shell::PercentEncodeSet;

struct SetCase {
  PercentEncodeSet set;
  const char *name;
  const char *encoded; // the printable ASCII characters that the set encodes
};

const SetCase set_cases[] = {
    {PercentEncodeSet::Query, "Query", " \"#<>"},
    {PercentEncodeSet::SpecialQuery, "SpecialQuery", " \"#'<>"},
    {PercentEncodeSet::Path, "Path", " \"#<>?^`{}"},
    {PercentEncodeSet::Userinfo, "Userinfo", " \"#/:;<=>?@[\\]^`{|}"},
    {PercentEncodeSet::PathSegment, "PathSegment", " \"#%/<>?\\`{}"},
    {PercentEncodeSet::Form, "Form", " !\"#$%&'()+,/:;<=>?@[\\]^`{|}~"},
};

void PrintTo(const SetCase &c, std::ostream *out) {
  *out << c.name;
}

class PercentEncoding : public testing::TestWithParam<SetCase> {};

TEST_P(PercentEncoding, EncodesExactlyTheSetsPrintableCharacters) {
  std::string encoded;
  for (char c = 0x20; c <= 0x7e; ++c)
    if (shell::percent_encode(std::string(1, c), GetParam().set) != std::string(1, c))
      encoded += c;
  EXPECT_EQ(encoded, GetParam().encoded);
}

TEST_P(PercentEncoding, AlwaysEncodesControlsAndNonAsciiBytesInUpperCaseHex) {
  EXPECT_EQ(shell::percent_encode(std::string("a\0\x1f\x7f\xc5\xbc", 6), GetParam().set),
            "a%00%1F%7F%C5%BC");
}

INSTANTIATE_TEST_SUITE_P(Sets, PercentEncoding, testing::ValuesIn(set_cases));

TEST(PercentEncoding, WritesSpaceAsPlusOnlyInTheFormSet) {
  EXPECT_EQ(shell::percent_encode("a b+c", PercentEncodeSet::Form), "a+b%2Bc");
  EXPECT_EQ(shell::percent_encode("a b+c", PercentEncodeSet::Query), "a%20b+c");
  EXPECT_EQ(shell::percent_encode("%41", PercentEncodeSet::Path), "%41"); // no double encoding
}

} // namespace
