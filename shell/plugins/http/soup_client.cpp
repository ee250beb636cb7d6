/*
 * Runs page requests through one libsoup session in three steps. create builds a message and
 * stores it as a Fetch under a new id. send starts the message and answers with the response head.
 * read_body answers one chunk per call until an empty read marks the end. Each asynchronous step
 * carries a Call that holds the Fetch, the reply and a weak pointer to the client, so a pending
 * callback never keeps the client alive. Redirects are checked again against the shared scope, and
 * cancel, a finished body or a failure removes the Fetch from the map.
 */
#include "soup_client.hpp"

#include <utility>

#include "shared_trust.hpp"
#include "signal.hpp"

namespace shell::http {

namespace {

// The most one read_body answer carries: 65536 raw bytes, which base64 turns into 87384
// characters.
constexpr gsize chunk_size = 64 * 1024;

std::string uri_text(SoupMessage *message) {
  const GCharPtr text(g_uri_to_string(soup_message_get_uri(message)));
  // Empty when g_uri_to_string returns null.
  return text ? text.get() : "";
}

Json response_headers(SoupMessage *message) {
  Json headers = Json::array();
  soup_message_headers_foreach(
      soup_message_get_response_headers(message),
      [](const char *name, const char *value, gpointer out) {
        // Each header becomes a [name, value] pair in the order libsoup walks them, so repeated
        // names stay as separate entries.
        static_cast<Json *>(out)->push_back(Json::array({name, value}));
      },
      &headers);
  return headers;
}

std::string failure_text(const GError *error) {
  // Every cancellation reads as "request cancelled", including the one made by a scope refusal, so
  // on_sent checks `refused` before calling this. A null error falls back to a generic text.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
    return "request cancelled";
  return error ? error->message : "request failed";
}

} // namespace

struct SoupClient::Fetch {
  std::uint64_t rid = 0;
  std::string owner;
  // Shared with the client, so a redirect check still has the scope after the client itself is
  // gone.
  std::shared_ptr<const std::optional<UrlScope>> scope;
  GObjectPtr<SoupMessage> message;
  GObjectPtr<GCancellable> cancellable = adopt(g_cancellable_new());
  GObjectPtr<GInputStream> body;      // once the response head is in
  std::optional<std::string> refused; // a redirect that left the scope
  // Set on the first send, so that a second send is refused.
  bool sent = false;

  ~Fetch() {
    // Removes the restarted handler before the message can outlive this Fetch, and cancels any
    // step that is still running.
    g_signal_handlers_disconnect_by_data(message.get(), this);
    g_cancellable_cancel(cancellable.get());
  }

  // Every redirect is checked like the first URL, before it is followed.
  void on_restarted(SoupMessage *restarted) {
    const std::string url = uri_text(restarted);
    // With no scope, no redirect is allowed. A redirect outside the scope records its URL and
    // cancels, so send rejects with the scope message instead of "request cancelled".
    if (*scope && (*scope)->allows(url))
      return;
    refused = url;
    g_cancellable_cancel(cancellable.get());
  }
};

namespace {

// What an asynchronous step carries to its callback.
template <class Fetch> struct Call {
  // Weak, so that a callback still pending does not keep the client alive. The shared fetch keeps
  // the message and the stream alive until the callback runs.
  std::weak_ptr<SoupClient> client;
  std::shared_ptr<Fetch> fetch;
  Reply reply;
};

} // namespace

SoupClient::SoupClient(std::optional<UrlScope> scope, const std::optional<std::string> &cookie_file)
    : scope_(std::make_shared<const std::optional<UrlScope>>(std::move(scope))),
      session_(adopt(soup_session_new())) {
  // With a cookie file, the jar is stored as text and is writable (FALSE means not read-only).
  // Without one, cookies live only in memory.
  const auto jar = adopt(cookie_file ? soup_cookie_jar_text_new(cookie_file->c_str(), FALSE)
                                     : soup_cookie_jar_new());
  soup_session_add_feature(session_.get(), SOUP_SESSION_FEATURE(jar.get()));
  // One parsed trust store for all the session's connections instead of one
  // each, made ready off the main thread before the first request needs it.
  const auto trust = adopt(shared_system_trust_new());
  soup_session_set_tls_database(session_.get(), trust.get());
  // The warm-up starts after the database is set on the session, so the session's first handshake
  // and the warm-up share one fetch.
  warm_up_in_background(trust.get());
}

SoupClient::~SoupClient() {
  // Cancelling first ends the pending steps with cancellation errors, and the abort then closes
  // the session's connections.
  cancel_all();
  soup_session_abort(session_.get());
}

Result<std::uint64_t> SoupClient::create(std::string owner, const RequestConfig &request) {
  // soup_message_new returns null for a URL it cannot request.
  auto message = adopt(soup_message_new(request.method.c_str(), request.url.c_str()));
  if (!message)
    return fail("invalid request: the URL cannot be requested: " + request.url);
  SoupMessageHeaders *headers = soup_message_get_request_headers(message.get());
  for (const auto &[name, value] : request.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());

  auto fetch = std::make_shared<Fetch>();
  // Ids start at 1 and only grow, so an id that has been forgotten is not reused.
  fetch->rid = next_rid_++;
  fetch->owner = std::move(owner);
  fetch->scope = scope_;
  fetch->message = std::move(message);
  // The Fetch pointer is the handler data, and the destructor disconnects by that same pointer.
  connect_signal<&Fetch::on_restarted>(fetch->message.get(), "restarted", fetch.get());
  fetches_.emplace(fetch->rid, fetch);
  return fetch->rid;
}

std::shared_ptr<SoupClient::Fetch> SoupClient::find(std::string_view owner,
                                                    std::uint64_t rid) const {
  const auto found = fetches_.find(rid);
  // A request made by another window reads as unknown, the same as an id that does not exist.
  if (found == fetches_.end() || found->second->owner != owner)
    return nullptr;
  return found->second;
}

void SoupClient::forget(std::uint64_t rid) {
  fetches_.erase(rid);
}

void SoupClient::send(std::string_view owner, std::uint64_t rid, const Reply &reply) {
  auto fetch = find(owner, rid);
  if (!fetch) {
    reply.reject("unknown request id " + std::to_string(rid));
    return;
  }
  if (fetch->sent) {
    reply.reject("the request has already been sent");
    return;
  }
  fetch->sent = true;
  // Ownership of the Call passes to the callback, which adopts it in a unique_ptr.
  auto *call = new Call<Fetch>{weak_from_this(), fetch, reply};
  soup_session_send_async(session_.get(), fetch->message.get(), G_PRIORITY_DEFAULT,
                          fetch->cancellable.get(), &SoupClient::on_sent, call);
}

void SoupClient::on_sent(GObject *session, GAsyncResult *result, gpointer data) {
  std::unique_ptr<Call<Fetch>> call(static_cast<Call<Fetch> *>(data));
  GErrorPtr error;
  auto stream = adopt(soup_session_send_finish(SOUP_SESSION(session), result, out_param(error)));
  Fetch &fetch = *call->fetch;
  auto client = call->client.lock();
  // A request that was cancelled or forgotten while it was being sent counts as failed even if its
  // head arrived, and its stream is dropped.
  const bool wanted = client && client->fetches_.contains(fetch.rid);
  if (!stream || !wanted) {
    if (client)
      client->forget(fetch.rid);
    // `refused` takes precedence because the redirect check's own cancel would otherwise read as
    // "request cancelled".
    call->reply.reject(fetch.refused ? scope_refusal(*fetch.refused) : failure_text(error.get()));
    return;
  }
  // read_body reads from this stream. Until it is set, read_body refuses.
  fetch.body = std::move(stream);
  SoupMessage *message = fetch.message.get();
  const char *reason = soup_message_get_reason_phrase(message);
  call->reply.resolve(Json{{"status", soup_message_get_status(message)},
                           {"statusText", reason ? reason : ""},
                           {"url", uri_text(message)},
                           {"headers", response_headers(message)},
                           {"rid", fetch.rid}});
}

void SoupClient::read_body(std::string_view owner, std::uint64_t rid, const Reply &reply) {
  auto fetch = find(owner, rid);
  if (!fetch) {
    reply.reject("unknown request id " + std::to_string(rid));
    return;
  }
  if (!fetch->body) {
    reply.reject("the request has not been sent");
    return;
  }
  // Only one read runs at a time. A second read_body while one is pending is refused, not queued.
  if (g_input_stream_has_pending(fetch->body.get())) {
    reply.reject("the body is already being read");
    return;
  }
  auto *call = new Call<Fetch>{weak_from_this(), fetch, reply};
  g_input_stream_read_bytes_async(fetch->body.get(), chunk_size, G_PRIORITY_DEFAULT,
                                  fetch->cancellable.get(), &SoupClient::on_read, call);
}

void SoupClient::on_read(GObject *stream, GAsyncResult *result, gpointer data) {
  std::unique_ptr<Call<Fetch>> call(static_cast<Call<Fetch> *>(data));
  GErrorPtr error;
  const GBytesPtr bytes(
      g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, out_param(error)));
  auto client = call->client.lock();
  const std::uint64_t rid = call->fetch->rid;
  // A read error or cancellation forgets the request, so later calls get "unknown request id".
  if (!bytes) {
    if (client)
      client->forget(rid);
    call->reply.reject(failure_text(error.get()));
    return;
  }
  gsize size = 0;
  const auto *data_bytes = static_cast<const guchar *>(g_bytes_get_data(bytes.get(), &size));
  const GCharPtr encoded(g_base64_encode(data_bytes, size));
  // A read of zero bytes means the body has ended: it is answered with empty data and done true,
  // and the request is forgotten.
  const bool done = size == 0;
  Json chunk{{"data", encoded.get()}, {"done", done}};
  if (done && client)
    client->forget(rid);
  call->reply.resolve(std::move(chunk));
}

void SoupClient::cancel(std::string_view owner, std::uint64_t rid) {
  if (auto fetch = find(owner, rid)) {
    // The pending send or read then fails with a cancellation and rejects its own reply, and
    // forget drops the client's reference to the Fetch.
    g_cancellable_cancel(fetch->cancellable.get());
    forget(rid);
  }
}

void SoupClient::cancel_all() {
  for (auto &[rid, fetch] : fetches_)
    g_cancellable_cancel(fetch->cancellable.get());
  // Cleared only after every cancel has been issued, so that no pending step is left uncancelled.
  fetches_.clear();
}

} // namespace shell::http
