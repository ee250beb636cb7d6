#pragma once

// The HTTP plugin's client on libsoup 3: one session with the user's cookie
// jar and the desktop's proxy settings (GIO's default resolver), and the
// page's requests by id, each owned by the window that made it. Main thread
// only.

#include <libsoup/soup.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "glib_owned.hpp"
#include "request_config.hpp"
#include "shell/ipc.hpp"

namespace shell::http {

class SoupClient : public std::enable_shared_from_this<SoupClient> {
public:
  // Cookies persist in `cookie_file` when one is given.
  SoupClient(std::optional<UrlScope> scope, const std::optional<std::string> &cookie_file);
  ~SoupClient();
  SoupClient(const SoupClient &) = delete;
  SoupClient &operator=(const SoupClient &) = delete;

  [[nodiscard]] const std::optional<UrlScope> &scope() const { return *scope_; }

  // A request made, not sent: its id.
  [[nodiscard]] Result<std::uint64_t> create(std::string owner, const RequestConfig &request);
  // Sends it; answers {status, statusText, url, headers, rid} once the
  // response head is in.
  void send(std::string_view owner, std::uint64_t rid, const Reply &reply);
  // The next piece of the body: {data: base64, done}.
  void read_body(std::string_view owner, std::uint64_t rid, const Reply &reply);
  // Stops the request (also while it is being sent) or its body, and lets
  // it go.
  void cancel(std::string_view owner, std::uint64_t rid);
  void cancel_all();

private:
  struct Fetch;
  [[nodiscard]] std::shared_ptr<Fetch> find(std::string_view owner, std::uint64_t rid) const;
  void forget(std::uint64_t rid);
  static void on_sent(GObject *session, GAsyncResult *result, gpointer call);
  static void on_read(GObject *stream, GAsyncResult *result, gpointer call);

  std::shared_ptr<const std::optional<UrlScope>> scope_;
  GObjectPtr<SoupSession> session_;
  std::map<std::uint64_t, std::shared_ptr<Fetch>> fetches_;
  std::uint64_t next_rid_ = 1;
};

} // namespace shell::http
