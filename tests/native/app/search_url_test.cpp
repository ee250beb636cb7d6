/*
 * Checks the two search-address builders against worked queries, one form-style query pair and one
 * path segment. The parameterised suite runs every EncodingCase through both builders with fixed
 * hosts. Its expected strings show where the encodings differ: a space becomes '+' in the query
 * but %20 in the path, and each leaves its own set of characters unescaped. Multi-byte characters
 * are escaped byte by byte in both. Two further tests cover append_search_query's '&' separation
 * after a start offset, and the rejection of malformed hosts.
 */
#include "search_url.hpp"

#include <gtest/gtest.h>

#include <string>

#include "shell/json.hpp"

namespace radio_velmora_tray {
namespace {

// One worked input with the expected text of each builder: video is everything after "results?",
// and music is the path that follows the host.
struct EncodingCase {
  std::string query;
  std::string video; // the results page's query
  std::string music; // the search page's path
};

// gtest calls this overload when it prints a failing parameter. Only the query is shown, as JSON
// text rather than raw bytes.
void PrintTo(const EncodingCase &c, std::ostream *out) {
  *out << shell::Json(c.query).dump();
}

class SearchEncoding : public testing::TestWithParam<EncodingCase> {};

// Both builders must succeed for every row. The ASSERTs stop the test before a failed result is
// dereferenced, and they put the error message into the failure output.
TEST_P(SearchEncoding, WritesBothAddresses) {
  const auto &c = GetParam();
  const auto video = video_search_address("www.youtube.com", c.query);
  ASSERT_TRUE(video) << video.error().message;
  EXPECT_EQ(*video, "https://www.youtube.com/results?" + c.video);
  const auto music = music_search_address("open.spotify.com", c.query);
  ASSERT_TRUE(music) << music.error().message;
  // The music address has no query part, so the whole encoded query is carried in the path after
  // the host.
  EXPECT_EQ(*music, "https://open.spotify.com" + c.music);
}

// Trace of "Red + Blue & Co #1": in the query a literal '+' becomes %2B so it is not read as a
// space, '&' becomes %26 and '#' becomes %23. In the path, '+' and '&' stay as they are and only
// '#' and the spaces are escaped. In "100% Live?", '%' becomes %25 and '?' becomes %3F in both. In
// ".\t." the tab is stripped from the path, leaving "..", so no segment is added. "..." is an
// ordinary segment and is kept.
INSTANTIATE_TEST_SUITE_P(
    WorkedQueries, SearchEncoding,
    testing::Values(
        EncodingCase{"Black/White - Part 2", "search_query=Black%2FWhite+-+Part+2",
                     "/search/Black%2FWhite%20-%20Part%202"},
        EncodingCase{"Red + Blue & Co #1", "search_query=Red+%2B+Blue+%26+Co+%231",
                     "/search/Red%20+%20Blue%20&%20Co%20%231"},
        EncodingCase{"Zażółć gęślą", "search_query=Za%C5%BC%C3%B3%C5%82%C4%87+g%C4%99%C5%9Bl%C4%85",
                     "/search/Za%C5%BC%C3%B3%C5%82%C4%87%20g%C4%99%C5%9Bl%C4%85"},
        EncodingCase{"100% Live?", "search_query=100%25+Live%3F", "/search/100%25%20Live%3F"},
        // The characters each encoding leaves alone.
        EncodingCase{"aZ09*-._", "search_query=aZ09*-._", "/search/aZ09*-._"},
        EncodingCase{"a:b;c=d@e!f$g'h(i)j,k~l",
                     "search_query=a%3Ab%3Bc%3Dd%40e%21f%24g%27h%28i%29j%2Ck%7El",
                     "/search/a:b;c=d@e!f$g'h(i)j,k~l"},
        EncodingCase{"\"<>\\`{}|^[]", "search_query=%22%3C%3E%5C%60%7B%7D%7C%5E%5B%5D",
                     "/search/%22%3C%3E%5C%60%7B%7D|^[]"},
        // Tab, line feed and carriage return vanish from the path segment only.
        EncodingCase{"a\tb\nc\rd", "search_query=a%09b%0Ac%0Dd", "/search/abcd"},
        EncodingCase{std::string("a\x01\x7F", 3), "search_query=a%01%7F", "/search/a%01%7F"},
        // A dot segment would move the address: none is added.
        EncodingCase{".", "search_query=.", "/search"},
        EncodingCase{"..", "search_query=..", "/search"},
        EncodingCase{".\t.", "search_query=.%09.", "/search"},
        EncodingCase{"...", "search_query=...", "/search/..."}));

// append_search_query edits its string in place and encodes "a b" as "a+b". It writes '&' only
// when there is text after the start offset. For example, "prefix" at 6 gets no separator, but
// "prefixx=1" at 6 does.
TEST(AppendSearchQuery, SeparatesPairsAfterTheStartPosition) {
  struct Case {
    std::string query;
    std::size_t start;
    std::string expected;
  };
  const Case cases[] = {
      {"", 0, "search_query=a+b"},
      {"x=1", 0, "x=1&search_query=a+b"},
      // Text before the start position belongs to something else.
      {"prefix", 6, "prefixsearch_query=a+b"},
      {"prefixx=1", 6, "prefixx=1&search_query=a+b"},
  };
  // A copy is taken because append_search_query mutates its argument, while the original is still
  // needed for the failure message.
  for (const auto &c : cases) {
    std::string query = c.query;
    append_search_query(query, c.start, "a b");
    EXPECT_EQ(query, c.expected) << "from " << c.query << " at " << c.start;
  }
}

// The three hosts contain a space, contain angle brackets, and carry a port above 65535. The video
// builder's error must carry non-empty parser text; the music builder only has to fail.
TEST(SearchAddress, AMalformedHostIsRejectedWithTheParsersText) {
  for (const char *host : {"bad host", "radio<velmora>.pl", "example.com:99999"}) {
    const auto video = video_search_address(host, "x");
    ASSERT_FALSE(video) << host;
    EXPECT_FALSE(video.error().message.empty());
    EXPECT_FALSE(music_search_address(host, "x")) << host;
  }
}

} // namespace
} // namespace radio_velmora_tray
