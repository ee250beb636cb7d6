// The HTTP plugin as pages use it, through window.shell.fetch: the URL scope
// is checked before any traffic, and requests inside it reach a local HTTPS
// server whose test CA is trusted in this test's namespace only.

#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "shared_trust.hpp"
#include "shell/plugins/http.hpp"
#include "support/gtk_app.hpp"
#include "support/local_servers.hpp"
#include "support/test_site.hpp"

namespace gtk_test {
namespace {

using shell::Json;

// Turns the tests' pattern strings into the URL scope that fetching_app puts into the site's
// context, which is what the HTTP plugin checks every page request against.
shell::UrlScope scope_of(const std::vector<std::string> &patterns) {
  std::vector<shell::UrlPattern> allow;
  for (const auto &pattern : patterns)
    allow.push_back(*shell::UrlPattern::parse(pattern));
  return shell::UrlScope(std::move(allow));
}

// The app that every test in this file runs: the HTTP plugin plus one window labelled "main" on
// fetch.html, which page_fetch drives through its "do-fetch" event.
GtkTestApp fetching_app(const TestSite &site, shell::UrlScope scope) {
  GtkTestApp test_app(site.context(std::move(scope)));
  test_app.plugins.push_back(shell::plugins::http());
  // A window that cannot be built comes back as the setup step's error, instead of leaving the
  // test waiting for a page that never reports.
  test_app.setup = [](shell::App &app) -> shell::Result<void> {
    auto window = build_test_window(app.handle(), "main", "fetch.html", 200, 120, true);
    if (!window)
      return std::unexpected(window.error());
    return {};
  };
  return test_app;
}

// Has the page fetch `url` and waits for its report.
std::optional<Json> page_fetch(const shell::AppHandle &app, PageReports &reports, int id,
                               const std::string &url, bool json = false,
                               std::optional<int> abort_after_ms = {}) {
  // The id ties the page's report to this call, and "json" asks the page to parse the body, which
  // then shows up in the report's "json" field. "abortAfter" is only sent when a delay is given.
  Json request{{"id", id}, {"url", url}, {"json", json}};
  if (abort_after_ms)
    request["abortAfter"] = *abort_after_ms;
  // If the event cannot be sent, there is nothing to wait for.
  if (!app.emit_to("main", "do-fetch", request))
    return std::nullopt;
  // The page also reports "ready" when it loads, so any other kind with the same id ends the wait:
  // "fetched", "fetch-error" or an abort. Callers use a fresh id for each fetch so that an earlier
  // report cannot match.
  return reports.wait_for("main", [id](const Json &report) {
    return report.value("id", -1) == id && report.value("kind", "") != "ready";
  });
}

TEST(Http, RefusesUrlsOutsideTheScopeWithoutAnyTraffic) {
  const TestSite site(pages_folder());
  PageReports reports;
  const SilentPort silent;
  // Port 0 means the silent listener never bound, so was_contacted would prove nothing.
  ASSERT_NE(silent.port(), 0);
  const std::string port = std::to_string(silent.port());
  run_gtk_app(fetching_app(site, scope_of({"https://127.0.0.1:" + port + "/api/*"})), reports,
              [&](const shell::AppHandle &app) {
                ASSERT_TRUE(reports.wait_for_kind("main", "ready"));
                // Each URL misses the scope in one way: the scheme, the path, a dot segment that
                // climbs out of /api/, and a last "@" that makes localhost the host, with the
                // allowed address only in the user part.
                const std::string outside[] = {
                    "http://127.0.0.1:" + port + "/api/x",  // plain HTTP
                    "https://127.0.0.1:" + port + "/other", // another path
                    "https://127.0.0.1:" + port + "/api/../other",
                    "https://user@127.0.0.1:" + port + "@localhost/api/x",
                };
                // Counts up from 1, giving each refused URL its own report.
                int id = 0;
                for (const auto &url : outside) {
                  SCOPED_TRACE(url);
                  const auto report = page_fetch(app, reports, ++id, url);
                  ASSERT_TRUE(report);
                  EXPECT_EQ(report->at("kind"), "fetch-error");
                  // The error repeats the URL exactly as the page passed it.
                  EXPECT_EQ(report->value("error", ""),
                            "url not allowed on the configured scope: " + url);
                }
                // No connection ever reached the port, so each refusal came before any traffic.
                EXPECT_FALSE(silent.was_contacted());
              });
}

// Members are built in declaration order before SetUp runs, so the HTTPS server is already up when
// SetUp asks for its port.
class HttpsFetch : public ::testing::Test {
protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp skips the test body as well.
    if (!std::getenv("RVT_TLS_DIR"))
      GTEST_SKIP() << "needs tests/support/private-tls.sh";
    ASSERT_TRUE(server.running());
    base = "https://scope.test:" + std::to_string(server.port());
  }

  // Builds a fresh app on each call, scoped to everything under base's /api/.
  [[nodiscard]] GtkTestApp app() const { return fetching_app(site, scope_of({base + "/api/*"})); }

  const TestSite site{pages_folder()};
  HttpsServer server;
  std::string base;
  PageReports reports;
};

TEST_F(HttpsFetch, ReachesTheServerWithHeadersStatusAndBody) {
  run_gtk_app(app(), reports, [&](const shell::AppHandle &app) {
    ASSERT_TRUE(reports.wait_for_kind("main", "ready"));
    // "q=a+b" must reach the server unchanged; the server echoes the path back in its JSON.
    const auto hello = page_fetch(app, reports, 1, base + "/api/hello?q=a+b", true);
    ASSERT_TRUE(hello);
    ASSERT_EQ(hello->at("kind"), "fetched") << hello->dump();
    EXPECT_TRUE(hello->at("ok").get<bool>());
    EXPECT_EQ(hello->at("status"), 200);
    EXPECT_EQ(hello->at("statusText"), "OK");
    EXPECT_EQ(hello->at("contentType"), "application/json; charset=utf-8");
    EXPECT_EQ(hello->at("json"), Json({{"greeting", "dzień dobry"}, {"path", "/api/hello?q=a+b"}}));

    // The server logs each request it gets, and the headers are looked up by their lowercase
    // names.
    const auto request = server.wait_for(
        [](const Json &record) { return record.value("path", "").starts_with("/api/hello"); });
    ASSERT_TRUE(request);
    const auto &headers = request->at("headers");
    EXPECT_EQ(headers.value("x-test", ""), "yes");
    EXPECT_EQ(headers.value("cache-control", ""), "no-cache");
    EXPECT_EQ(headers.value("pragma", ""), "no-cache");

    // A 404 still comes back with its status and body, only with ok false.
    const auto missing = page_fetch(app, reports, 2, base + "/api/missing");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->at("ok").get<bool>());
    EXPECT_EQ(missing->at("status"), 404);
    EXPECT_EQ(missing->at("body"), "nothing here");

    // A body of many chunks, read piece by piece.
    const auto big = page_fetch(app, reports, 3, base + "/api/big");
    ASSERT_TRUE(big);
    const std::string body = big->value("body", "");
    EXPECT_EQ(body.size(), 400'000u);
    EXPECT_EQ(body.substr(body.size() - 8), "00990099");
  });
}

TEST_F(HttpsFetch, KeepsCookiesInTheUsersDataFolder) {
  run_gtk_app(app(), reports, [&](const shell::AppHandle &app) {
    ASSERT_TRUE(reports.wait_for_kind("main", "ready"));
    // The first reply sets the cookie; the second request must carry it.
    ASSERT_TRUE(page_fetch(app, reports, 1, base + "/api/hello"));
    ASSERT_TRUE(page_fetch(app, reports, 2, base + "/api/hello/again"));
    const auto again = server.wait_for(
        [](const Json &record) { return record.value("path", "") == "/api/hello/again"; });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->at("headers").value("cookie", ""), "session=abc123");

    // The jar sits in the user data folder under the app's identifier. It is polled because it may
    // be written after the reply has reached the page.
    const std::string jar = std::string(g_get_user_data_dir()) + "/" +
                            app.context().identity.identifier + "/cookies.txt";
    ASSERT_TRUE(wait_until([&] {
      std::ifstream in(jar);
      const std::string text{std::istreambuf_iterator<char>(in), {}};
      return text.find("abc123") != std::string::npos;
    })) << jar;
  });
}

TEST_F(HttpsFetch, RedirectsLeavingTheScopeAreRefusedBeforeTheyAreFollowed) {
  run_gtk_app(app(), reports, [&](const shell::AppHandle &app) {
    ASSERT_TRUE(reports.wait_for_kind("main", "ready"));
    // Same server and port, but a host outside the scope; the redirect points there.
    const std::string target =
        "https://outside.test:" + std::to_string(server.port()) + "/api/hello";
    const auto report = page_fetch(app, reports, 1, base + "/api/redirect-out?to=" + target);
    ASSERT_TRUE(report);
    // The refusal names the redirect target, not the URL the page asked for.
    EXPECT_EQ(report->value("error", ""), "url not allowed on the configured scope: " + target);
    // No logged request may name the outside host, and every connection number must be at most 1,
    // so the redirect was never followed on a new connection.
    for (const auto &record : server.log()) {
      EXPECT_NE(record.value("host", ""), "outside.test:" + std::to_string(server.port()));
      EXPECT_LE(record.value("connection", 0), 1) << "a second connection was made";
    }
  });
}

TEST_F(HttpsFetch, AnAbortedFetchIsCancelledAndTheClientGoesOn) {
  run_gtk_app(app(), reports, [&](const shell::AppHandle &app) {
    ASSERT_TRUE(reports.wait_for_kind("main", "ready"));
    // Aborted well after a loaded machine has sent the request, well before the answer.
    const auto aborted = page_fetch(app, reports, 1, base + "/api/slow", false, 2000);
    ASSERT_TRUE(aborted);
    EXPECT_EQ(aborted->value("name", ""), "AbortError") << aborted->dump();
    // The server did get the request, so the abort cancelled a request already under way rather
    // than one never sent.
    EXPECT_TRUE(server.wait_for(
        [](const Json &record) { return record.value("path", "") == "/api/slow"; }));
    // The next request is answered as usual.
    const auto next = page_fetch(app, reports, 2, base + "/api/hello", true);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->value("status", 0), 200) << next->dump();
  });
}

// Both ways of giving up on a body end the connection at the native side, and
// neither holds more than the body cap in the page.
TEST_F(HttpsFetch, AnEndlessBodyFailsAtTheCapOrAtTheAbortAndIsLetGo) {
  run_gtk_app(app(), reports, [&](const shell::AppHandle &app) {
    ASSERT_TRUE(reports.wait_for_kind("main", "ready"));
    // With no abort, the page's own cap on the body size ends the read.
    const auto capped = page_fetch(app, reports, 1, base + "/api/endless");
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->value("error", ""),
              "RangeError: the response body is larger than 1048576 bytes")
        << capped->dump();
    // The server logs a "closed" record with the number of bytes it sent once the client drops the
    // connection.
    const auto closed = server.wait_for(
        [](const Json &record) { return record.value("closed", "") == "/api/endless"; });
    ASSERT_TRUE(closed) << "the client kept reading";
    // 64 << 20 is 67,108,864 bytes, far above the 1,048,576-byte cap, so the reading stopped soon
    // after the cap.
    EXPECT_LT(closed->value("sent", 0), 64 << 20);

    // "?trickle" makes a separate log entry, and the 500 ms abort comes while the body is still
    // flowing.
    const auto aborted = page_fetch(app, reports, 2, base + "/api/endless?trickle", false, 500);
    ASSERT_TRUE(aborted);
    EXPECT_EQ(aborted->value("name", ""), "AbortError") << aborted->dump();
    EXPECT_TRUE(server.wait_for([](const Json &record) {
      return record.value("closed", "") == "/api/endless?trickle";
    })) << "the aborted body was still read";
  });
}

// The desktop's proxy settings as GIO gives them (here: the environment).
TEST_F(HttpsFetch, GoesThroughTheDesktopsProxy) {
  // The proxy logs the host and port that each tunnel is opened to.
  const ConnectProxy proxy;
  ASSERT_TRUE(proxy.running());
  // Before the app (and GLib's resolver) runs; no other thread reads it yet.
  ASSERT_EQ(setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1),
            0);
  run_gtk_app(app(), reports, [&](const shell::AppHandle &app) {
    ASSERT_TRUE(reports.wait_for_kind("main", "ready"));
    const auto hello = page_fetch(app, reports, 1, base + "/api/hello", true);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->at("kind"), "fetched") << hello->dump();
    // A record of "scope.test:" plus the server's port means the HTTPS request went through the
    // tunnel.
    EXPECT_TRUE(proxy.wait_for([&](const Json &record) {
      return record == "scope.test:" + std::to_string(server.port());
    })) << "the request did not go through the proxy";
  });
}

// A certificate for scope.test that no authority signed: made afresh in a
// folder of its own, which goes with it.
class UntrustedCertificate {
public:
  UntrustedCertificate() {
    // mkdtemp rewrites the X's in place, so pattern then holds the new folder's name. On failure
    // folder_ stays empty and made_ stays false.
    char pattern[] = "/tmp/rvt-untrusted.XXXXXX";
    folder_ = mkdtemp(pattern) ? pattern : "";
    const std::string key_file = key(), certificate_file = certificate();
    // A self-signed RSA 2048 certificate with no passphrase on its key (-nodes), valid for two
    // days, whose subject and alternative name both match scope.test. Only the missing signer sets
    // it apart from the trusted one.
    const char *argv[] = {"openssl",  "req",
                          "-x509",    "-newkey",
                          "rsa:2048", "-nodes",
                          "-days",    "2",
                          "-subj",    "/CN=scope.test",
                          "-addext",  "subjectAltName=DNS:scope.test",
                          "-keyout",  key_file.c_str(),
                          "-out",     certificate_file.c_str(),
                          nullptr};
    gint status = -1;
    // openssl is found on PATH and its output is thrown away. The certificate counts as made only
    // if the folder exists, the spawn worked and the wait status is 0.
    made_ = !folder_.empty() &&
            g_spawn_sync(nullptr, const_cast<char **>(argv), nullptr,
                         static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                  G_SPAWN_STDERR_TO_DEV_NULL),
                         nullptr, nullptr, nullptr, nullptr, &status, nullptr) &&
            status == 0;
  }
  // The files go first, because g_rmdir removes only an empty folder.
  ~UntrustedCertificate() {
    std::remove(key().c_str());
    std::remove(certificate().c_str());
    if (!folder_.empty())
      g_rmdir(folder_.c_str());
  }
  // Not copyable, so only one object removes the files and the folder.
  UntrustedCertificate(const UntrustedCertificate &) = delete;
  UntrustedCertificate &operator=(const UntrustedCertificate &) = delete;

  [[nodiscard]] bool made() const { return made_; }
  [[nodiscard]] std::string certificate() const { return folder_ + "/cert.pem"; }
  [[nodiscard]] std::string key() const { return folder_ + "/key.pem"; }

private:
  std::string folder_;
  bool made_ = false;
};

TEST_F(HttpsFetch, RefusesAServerWhoseCertificateNoTrustedAuthoritySigned) {
  const UntrustedCertificate untrusted;
  ASSERT_TRUE(untrusted.made());
  // A real HTTPS server on scope.test whose certificate the client should reject.
  const HttpsServer impostor(untrusted.certificate(), untrusted.key());
  ASSERT_TRUE(impostor.running());
  const std::string url = "https://scope.test:" + std::to_string(impostor.port()) + "/api/hello";
  run_gtk_app(fetching_app(site, scope_of({url})), reports, [&](const shell::AppHandle &app) {
    ASSERT_TRUE(reports.wait_for_kind("main", "ready"));
    const auto refused = page_fetch(app, reports, 1, url);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->value("kind", ""), "fetch-error") << refused->dump();
    // A record with a path would mean that an HTTP request got through the handshake.
    for (const auto &record : impostor.log())
      EXPECT_FALSE(record.is_object() && record.contains("path"))
          << "the request reached a server that nobody vouched for: " << record.dump();
  });
}

// The shared database answers as the one behind it: a chain from the test
// CA for its host, the same chain for another host, and a chain nobody signed.
TEST_F(HttpsFetch, TheSharedTrustDatabaseVerifiesAsTheSystemsDoes) {
  const UntrustedCertificate untrusted;
  ASSERT_TRUE(untrusted.made());
  const std::string folder = std::getenv("RVT_TLS_DIR");
  GTlsCertificate *trusted =
      g_tls_certificate_new_from_file((folder + "/cert.pem").c_str(), nullptr);
  GTlsCertificate *stranger =
      g_tls_certificate_new_from_file(untrusted.certificate().c_str(), nullptr);
  ASSERT_TRUE(trusted && stranger);
  // Both databases are new references, released at the end of the test.
  GTlsDatabase *shared = shell::http::shared_system_trust_new();
  GTlsDatabase *system = g_tls_backend_get_default_database(g_tls_backend_get_default());
  ASSERT_TRUE(shared && system);

  // The expected flags: none for the test CA's chain on its own host, a bad identity for another
  // host, and an unknown CA for the self-signed chain.
  const struct {
    GTlsCertificate *chain;
    const char *host;
    GTlsCertificateFlags expected;
  } cases[] = {
      {trusted, "scope.test", GTlsCertificateFlags(0)},
      {trusted, "elsewhere.test", G_TLS_CERTIFICATE_BAD_IDENTITY},
      {stranger, "scope.test", G_TLS_CERTIFICATE_UNKNOWN_CA},
  };
  for (const auto &each : cases) {
    // Only the host name matters for the identity check; 443 just fills in the address.
    GSocketConnectable *identity = g_network_address_new(each.host, 443);
    const auto verify = [&](GTlsDatabase *database) {
      return g_tls_database_verify_chain(database, each.chain,
                                         G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity,
                                         nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
    };
    EXPECT_EQ(verify(shared), each.expected) << each.host;
    // Whatever the shared database says must match the system's default database for the same
    // chain and host.
    EXPECT_EQ(verify(shared), verify(system)) << each.host;
    g_object_unref(identity);
  }
  g_object_unref(system);
  g_object_unref(shared);
  g_object_unref(stranger);
  g_object_unref(trusted);
}

} // namespace
} // namespace gtk_test
