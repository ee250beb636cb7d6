// The URL parser's normalisation (WHATWG URL Standard, special schemes) and
// the URL patterns it accepts.
#include <gtest/gtest.h>

#include "shell/url_pattern.hpp"

namespace {

struct ParseCase {
  const char *input;
  const char *normalised; // nullptr: the parser fails
};

const ParseCase parse_cases[] = {
    {"https://example.com", "https://example.com/"},
    {"HTTPS://EXAMPLE.COM:443/A?B", "https://example.com/A?B"},
    {"http://example.com:80/", "http://example.com/"},
    {"http://example.com:443/", "http://example.com:443/"},
    {"https://example.com:/x", "https://example.com/x"},
    {"https://u:p@example.com/", "https://u:p@example.com/"},
    {"https://a@b@example.com/", "https://a%40b@example.com/"},
    {"https://a b:c\"d@example.com/", "https://a%20b:c%22d@example.com/"},
    {"https://ex%41mple.com/", "https://example.com/"},
    {"https://example.com./", "https://example.com./"},
    {"https:/\\/\\example.com\\a\\b", "https://example.com/a/b"},
    {"https://example.com/a/./b/../c/", "https://example.com/a/c/"},
    {"https://example.com/a/b/..", "https://example.com/a/"},
    {"https://example.com/a/%2E%2e", "https://example.com/"},
    {"https://example.com/../../x", "https://example.com/x"},
    {"https://example.com//x", "https://example.com//x"},
    {"https://example.com/a b\"<>`{}^", "https://example.com/a%20b%22%3C%3E%60%7B%7D%5E"},
    {"https://example.com/%zz%41", "https://example.com/%zz%41"},
    {"https://example.com/\xc3\xa9", "https://example.com/%C3%A9"},
    {"https://example.com/?a b'c#frag", "https://example.com/?a%20b%27c"},
    {"https://example.com/?q=/a/../b", "https://example.com/?q=/a/../b"},
    {"https://[2001:DB8:0:0:0:0:0:1]/", "https://[2001:db8::1]/"},
    {"https://[::ffff:192.168.0.1]:8080/", "https://[::ffff:c0a8:1]:8080/"},
    {"https://[1:0:0:2:0:0:0:3]/", "https://[1:0:0:2::3]/"},
    {"https://[0:0:0:0:0:0:0:0]/", "https://[::]/"},
    {"https://[1::]/", "https://[1::]/"},
    {"https://127.1/", "https://127.0.0.1/"},
    {"https://0x7f.0.0.1/", "https://127.0.0.1/"},
    {"https://0300.0250.0.1/", "https://192.168.0.1/"},
    {"https://3232235521/", "https://192.168.0.1/"},
    {"https://1.2.3.4./", "https://1.2.3.4/"},
    {"ftp://example.com:21/", "ftp://example.com/"},
    {"wss://example.com:443/", "wss://example.com/"},
    {"https://256.0.0.1/", nullptr},
    {"https://1.2.3.4.5/", nullptr},
    {"https://08/", nullptr},
    {"https://[1::2::3]/", nullptr},
    {"https://[1:2:3:4:5:6:7:8:9]/", nullptr},
    {"https://[::1/", nullptr},
    {"https://[::01.2.3.4]/", nullptr},
    {"https://exa<mple.com/", nullptr},
    {"https://exa%25mple.com/", nullptr},
    {"https://exa%00mple.com/", nullptr},
    {"https://example.com:65536/", nullptr},
    {"https://example.com:-1/", nullptr},
    {"file:///etc/passwd", nullptr},
    {"mailto:someone@example.com", nullptr},
    {"1https://example.com/", nullptr},
    {"://example.com/", nullptr},
};

class UrlParserTest : public testing::TestWithParam<ParseCase> {};

TEST_P(UrlParserTest, NormalisesLikeTheWhatwgParser) {
  const auto &c = GetParam();
  const auto parsed = shell::parse_url(c.input);
  if (c.normalised == nullptr) {
    EXPECT_FALSE(parsed.has_value()) << c.input << " gave " << shell::serialize_url(*parsed);
  } else {
    ASSERT_TRUE(parsed.has_value()) << c.input;
    EXPECT_EQ(shell::serialize_url(*parsed), c.normalised) << c.input;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, UrlParserTest, testing::ValuesIn(parse_cases));

TEST(UrlParser, SplitsTheComponents) {
  const auto url = shell::parse_url("https://u:p@Example.com:8443/a/b?x=1#f");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "u");
  EXPECT_EQ(url->password, "p");
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->port, 8443u);
  EXPECT_EQ(url->path, "/a/b");
  EXPECT_EQ(url->query, "x=1");
}

TEST(UrlPattern, AcceptsOnlyFixedPathsWithAFinalWildcard) {
  for (const char *valid : {"https://h.example/*", "https://h.example:8443/a/b/*",
                            "https://H.Example/exact", "http://h.example/"})
    EXPECT_TRUE(shell::UrlPattern::parse(valid).has_value()) << valid;
  for (const char *invalid :
       {"https://*.example/*", "https://h.example/a*b", "https://h.example/*/x",
        "https://h.example/:id", "https://h.example/(a|b)", "https://h.example/{a}?",
        "https://h.example/*?q=1", "https://h.example/*#x", "https://user@h.example/*",
        "https://h.example", "h.example/*", "mailto:x@h.example"})
    EXPECT_FALSE(shell::UrlPattern::parse(invalid).has_value()) << invalid;
}

TEST(UrlPattern, MatchesHostPortAndPathExactlyOrByPrefix) {
  const auto exact = shell::UrlPattern::parse("https://h.example/a");
  const auto prefix = shell::UrlPattern::parse("https://h.example:8443/a/*");
  ASSERT_TRUE(exact && prefix);
  const auto matches = [](const shell::UrlPattern &pattern, const char *url) {
    const auto parsed = shell::parse_url(url);
    return parsed && pattern.matches(*parsed);
  };
  EXPECT_TRUE(matches(*exact, "https://h.example/a?any"));
  EXPECT_FALSE(matches(*exact, "https://h.example/a/"));
  EXPECT_FALSE(matches(*exact, "https://h.example:8443/a"));
  EXPECT_TRUE(matches(*prefix, "https://h.example:8443/a/b/c"));
  EXPECT_FALSE(matches(*prefix, "https://h.example/a/b"));
  EXPECT_FALSE(matches(*prefix, "https://h.example:8443/ab"));
}

TEST(UrlScope, AdmitsWhatAnyPatternMatches) {
  std::vector<shell::UrlPattern> allow;
  for (const char *text : {"https://a.example/*", "https://b.example/x/*"})
    allow.push_back(*shell::UrlPattern::parse(text));
  const shell::UrlScope scope(std::move(allow));
  EXPECT_TRUE(scope.allows("https://a.example/anything"));
  EXPECT_TRUE(scope.allows("https://b.example/x/y"));
  EXPECT_FALSE(scope.allows("https://b.example/y"));
  EXPECT_FALSE(shell::UrlScope({}).allows("https://a.example/"));
}

} // namespace
